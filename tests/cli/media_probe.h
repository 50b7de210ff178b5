// Looking at converted files with the ffprobe and ffmpeg tools.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace media_probe {

// key=value of one stream ("v:0", "a:0"); empty when there is none.
std::map<std::string, std::string> Stream(const std::filesystem::path& file, const std::string& which);

// Whether `ffmpeg -v error -i file -f null -` decodes it without a word.
bool DecodesCleanly(const std::filesystem::path& file, std::string* messages = nullptr);

// Whether GStreamer's MP4 demuxer and its decoders read the file to its end
// without an error (each stream the file has, through qtdemux and decodebin
// into fakesink). A reader that hangs counts as failing.
bool GStreamerDecodes(const std::filesystem::path& file, std::string* messages = nullptr);

// Decoded pictures as 8-bit luma planes of width x height each.
std::vector<std::vector<uint8_t>> LumaFrames(const std::filesystem::path& file, int width, int height);

// Decoded sound as mono 16-bit samples at `rate`.
std::vector<int16_t> MonoSamples(const std::filesystem::path& file, int rate);

double Number(const std::map<std::string, std::string>& stream, const std::string& key);

// A decoded picture in RGB.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;  // red, green, blue per pixel, rows from the top
    // The colour at a pixel, and the mean of the whole picture.
    std::array<int, 3> At(int x, int y) const;
    std::array<int, 3> Mean() const;
};

// The first picture of the video stream `which` ("v:0"; "v:1" for an MP4's
// cover, which is its second picture stream); empty when there is none.
Picture FirstPicture(const std::filesystem::path& file, const std::string& which = "v:0");

// key=value of the file's format tags (ffprobe -show_format: "title", "show", ...).
std::map<std::string, std::string> FormatTags(const std::filesystem::path& file);

}  // namespace media_probe
