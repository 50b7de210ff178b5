#include "codec/h264_settings.h"

namespace codec {

H264Preset H264PresetFor(int32_t h264Profile) {
    // Limits of Baseline and Main for the level: bit rate in kbit/s, coded
    // picture buffer in kbit.
    switch (h264Profile) {
        case 0: return {13, false, 768, 2000};
        case 1: return {21, true, 4000, 4000};
        default: return {30, false, 10000, 10000};
    }
}

void SetFixedH264Settings(x264_param_t& p) {
    p.i_log_level = X264_LOG_NONE;
    p.b_cabac = 0;
    p.analyse.i_subpel_refine = 4;

    // Frame threads (their count comes with the job), never slices.
    // Deterministic mode keeps the threads' timing out of the coding
    // decisions, but not out of the rate buffer's planning, which counts the
    // frames still being coded: on more than one thread the bytes may differ
    // from run to run; on one they never do.
    p.b_sliced_threads = 0;
    p.i_sync_lookahead = 0;
    p.b_deterministic = 1;
    p.i_csp = X264_CSP_I420;
    p.i_bitdepth = 8;

    p.i_frame_reference = 1;
    p.i_bframe = 0;
    p.i_bframe_adaptive = X264_B_ADAPT_FAST;
    p.i_bframe_pyramid = X264_B_PYRAMID_NONE;
    p.b_open_gop = 0;
    p.i_keyint_min = 25;
    p.i_scenecut_threshold = 40;
    p.b_intra_refresh = 0;
    p.b_interlaced = 0;
    p.b_constrained_intra = 0;

    p.b_deblocking_filter = 1;
    p.i_deblocking_filter_alphac0 = 0;
    p.i_deblocking_filter_beta = 0;
    p.i_cqm_preset = X264_CQM_FLAT;

    p.analyse.b_transform_8x8 = 0;
    p.analyse.intra = X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8;
    p.analyse.inter =
        X264_ANALYSE_I4x4 | X264_ANALYSE_I8x8 | X264_ANALYSE_PSUB16x16 | X264_ANALYSE_BSUB16x16;
    p.analyse.i_direct_mv_pred = X264_DIRECT_PRED_SPATIAL;
    p.analyse.b_weighted_bipred = 0;
    p.analyse.i_weighted_pred = X264_WEIGHTP_NONE;
    p.analyse.i_me_method = X264_ME_HEX;
    p.analyse.i_me_range = 16;
    p.analyse.i_mv_range = -1;
    p.analyse.b_chroma_me = 1;
    p.analyse.b_mixed_references = 0;
    p.analyse.i_trellis = 0;
    p.analyse.b_fast_pskip = 1;
    p.analyse.b_dct_decimate = 1;
    p.analyse.i_noise_reduction = 0;
    p.analyse.b_psy = 0;
    p.analyse.f_psy_rd = 0;
    p.analyse.f_psy_trellis = 0;
    p.analyse.b_psnr = 0;
    p.analyse.b_ssim = 0;

    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_qp_min = 10;
    p.rc.i_qp_max = 51;
    p.rc.i_qp_step = 4;
    p.rc.f_rate_tolerance = 1.0f;
    p.rc.i_vbv_max_bitrate = 0;
    p.rc.i_vbv_buffer_size = 0;
    p.rc.f_ip_factor = 1.4f;
    p.rc.f_pb_factor = 1.3f;
    p.rc.f_qcompress = 0.6f;
    p.rc.f_qblur = 0.5f;
    p.rc.f_complexity_blur = 20.0f;
    p.rc.i_aq_mode = X264_AQ_NONE;
    p.rc.b_mb_tree = 0;
    p.rc.i_lookahead = 0;
    p.rc.b_stat_write = 0;
    p.rc.b_stat_read = 0;

    p.b_repeat_headers = 1;
    p.b_aud = 0;
    p.b_annexb = 0;
    p.b_vfr_input = 0;
}

void SetJobH264Settings(x264_param_t& p, const settings::VideoJobParams& job,
                        char* statsFile) {
    p.i_width = job.width;
    p.i_height = job.height;
    p.i_fps_num = static_cast<uint32_t>(job.frameRateNum);
    p.i_fps_den = static_cast<uint32_t>(job.frameRateDen);
    p.i_timebase_num = p.i_fps_den;
    p.i_timebase_den = p.i_fps_num;
    p.i_threads = job.encoderThreads > 0 ? job.encoderThreads : X264_THREADS_AUTO;
    p.i_lookahead_threads = p.i_threads == 1 ? 1 : X264_THREADS_AUTO;

    const H264Preset preset = H264PresetFor(job.h264Profile);
    p.i_level_idc = preset.levelIdc;
    p.b_cabac = preset.cabac ? 1 : 0;
    p.i_keyint_max = job.h264Profile == 0 || job.h264Profile == 1
                         ? job.frameRateNum * 20 / job.frameRateDen
                         : 15;
    // Average bit rate, held within the level's bit rate and buffer.
    p.rc.i_rc_method = X264_RC_ABR;
    if (job.bitrateKbps != 0) p.rc.i_bitrate = job.bitrateKbps;
    p.rc.i_vbv_max_bitrate = preset.vbvMaxKbps;
    p.rc.i_vbv_buffer_size = preset.vbvBufferKbit;
    p.rc.f_vbv_buffer_init = 0.9f;

    p.rc.b_stat_write = 0;
    p.rc.b_stat_read = 0;
    p.rc.psz_stat_out = nullptr;
    p.rc.psz_stat_in = nullptr;
    if (job.passMode == 1) {
        p.rc.b_stat_write = 1;
        p.rc.psz_stat_out = statsFile;
    } else if (job.passMode != 0) {
        p.rc.b_stat_read = 1;
        p.rc.psz_stat_in = statsFile;
    }
}

}  // namespace codec
