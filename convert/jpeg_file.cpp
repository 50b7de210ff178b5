// JPEG compression of the thumbnail and of a file's picture with libjpeg,
// with an error manager that abandons the picture instead of ending the
// process.
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <jpeglib.h>

#include "convert/file_picture.h"
#include "convert/thumbnail_writer.h"

namespace engine {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void AbandonPicture(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

extern "C" void Silent(j_common_ptr) {}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Destroys the compressor when it goes out of scope; harmless on a zeroed
// record that was never created.
struct CompressDestroyer {
    void operator()(jpeg_compress_struct* c) const { jpeg_destroy_compress(c); }
};
using CompressOwner = std::unique_ptr<jpeg_compress_struct, CompressDestroyer>;

// Everything that lives across the jump is set up before it and not
// changed after it. `destination` attaches where the bytes go.
bool Compress(const std::function<void(j_compress_ptr)>& destination, const uint8_t* rgb, int32_t width,
              int32_t height, int quality) {
    ErrorManager errors;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = AbandonPicture;
    errors.pub.output_message = Silent;
    const CompressOwner owner(&cinfo);
    if (setjmp(errors.jump) != 0) return false;  // owner destroys the compressor
    jpeg_create_compress(&cinfo);
    destination(&cinfo);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Every value this picture depends on, set explicitly.
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.smoothing_factor = 0;
    cinfo.restart_interval = 0;
    cinfo.write_JFIF_header = TRUE;
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int32_t r = 0; r < height; ++r) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(r) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

namespace {

// Compresses into `file` and closes it; whether all went well.
bool CompressAndClose(std::unique_ptr<std::FILE, FileCloser> file, const uint8_t* rgb, int32_t width,
                      int32_t height) {
    if (!file) return false;
    bool ok = Compress([&](j_compress_ptr c) { jpeg_stdio_dest(c, file.get()); }, rgb, width, height, 100);
    ok = std::fflush(file.get()) == 0 && !std::ferror(file.get()) && ok;
    return std::fclose(file.release()) == 0 && ok;
}

}  // namespace

bool WriteJpeg(int descriptor, const uint8_t* rgb, int32_t width, int32_t height) {
    // A picture written before (the first picture's thumbnail) goes.
    if (::ftruncate(descriptor, 0) != 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) return false;
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(own, "wb"));
    if (!file) ::close(own);
    return CompressAndClose(std::move(file), rgb, width, height);
}

bool WriteJpeg(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height) {
    const bool ok = CompressAndClose(std::unique_ptr<std::FILE, FileCloser>(std::fopen(path.c_str(), "wb")), rgb,
                                     width, height);
    if (!ok) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
    }
    return ok;
}

std::vector<uint8_t> JpegBytes(const RgbPicture& picture, int quality) {
    const size_t pixels = static_cast<size_t>(picture.size.width) * static_cast<size_t>(picture.size.height);
    if (pixels == 0 || picture.rgb.size() < pixels * 3) return {};
    // The library allocates the bytes as it goes; they are freed here
    // whether it finished or gave up.
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool ok = Compress([&](j_compress_ptr c) { jpeg_mem_dest(c, &bytes, &size); }, picture.rgb.data(),
                             picture.size.width, picture.size.height, quality);
    const std::unique_ptr<unsigned char, decltype(&std::free)> owner(bytes, &std::free);
    if (!ok || bytes == nullptr) return {};
    return {bytes, bytes + size};
}

}  // namespace engine
