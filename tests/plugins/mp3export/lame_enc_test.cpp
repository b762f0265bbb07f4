// The encoder library itself, called through its entry points as the filter
// calls them: what it accepts, its chunk sizes, and the VBR header it writes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lame_enc/encoder_api.h"
#include "mp3_frames.h"
#include "mp3export/LameExport.h"
#include "mp3export/LameLibrary.h"
#include "test_files.h"

namespace {

// Googletest builds a new fixture for each test, so every test binds the library through its own
// CLameLibrary object.
class LameEnc : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test calls through entry points
    // that were not found.
    void SetUp() override { ASSERT_TRUE(library.IsBound()); }

    const CLameLibrary::EntryPoints& Api() const { return library.Entries(); }

    static LameEncConfig Config(std::uint32_t rate, std::int32_t mode)
    {
        LameEncConfig config = DefaultLameConfig();
        config.sampleRateHz = rate;
        config.stereoMode = mode;
        return config;
    }

    // Encodes `frames` frames of a 1 kHz sine; the stream's bytes.
    std::vector<std::uint8_t> Encode(const LameEncConfig& config, int frames)
    {
        // Runs the full order of calls: init, the chunks, deinit for the remaining bytes, then
        // close. Init reports the chunk in samples over all channels and the size the output
        // buffer must have.
        std::uint32_t chunk = 0, bufferBytes = 0;
        LameEncStream stream = 0;
        EXPECT_EQ(Api().initStream(&config, &chunk, &bufferBytes, &stream), kLameEncOk);
        const int channels = config.stereoMode == kLameEncMono ? 1 : 2;
        std::vector<std::int16_t> pcm(chunk);
        std::vector<std::uint8_t> buffer(bufferBytes), out;
        for (int done = 0; done < frames;) {
            // Dividing by the channels turns samples into frames. For 5000 stereo frames the chunk
            // is 2304 / 2 = 1152 frames, so four full calls cover 4608 and a fifth takes the last
            // 392.
            const int n = std::min<int>(static_cast<int>(chunk) / channels, frames - done);
            // Every channel gets the same value. The phase counts from the start of the stream
            // through done + f, so the sine runs on unbroken from one chunk to the next, and its
            // peak of 16000 stays within 16 bits.
            for (int f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    pcm[static_cast<std::size_t>(f * channels + c)] = static_cast<std::int16_t>(
                        16000 * std::sin(2 * M_PI * 1000.0 * (done + f) / config.sampleRateHz));
            std::uint32_t written = 0;
            EXPECT_EQ(Api().encodeChunk(stream, static_cast<std::uint32_t>(n * channels), pcm.data(), buffer.data(),
                                        &written),
                      kLameEncOk);
            // Only the bytes reported are kept. An encoder may hold output back, so written can be
            // 0 and the insert then adds nothing.
            out.insert(out.end(), buffer.begin(), buffer.begin() + written);
            done += n;
        }
        std::uint32_t written = 0;
        // Collects what the encoder still holds; without these bytes the end of the stream would
        // be lost.
        EXPECT_EQ(Api().deinitStream(stream, buffer.data(), &written), kLameEncOk);
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
        EXPECT_EQ(Api().closeStream(stream), kLameEncOk);
        return out;
    }

    CLameLibrary library{SV_LAME_ENC_PATH};
};

TEST_F(LameEnc, RefusesConfigurationsItDoesNotKnow)
{
    const struct {
        const char* name;
        // Each lambda captures nothing and so converts to a plain function pointer; it changes one
        // field of a configuration that is otherwise accepted, which makes that field the reason
        // for the refusal.
        void (*spoil)(LameEncConfig&);
    } cases[] = {
        {"kind", [](LameEncConfig& c) { c.kind = 0; }},
        {"size", [](LameEncConfig& c) { c.size = 330; }},
        {"version", [](LameEncConfig& c) { c.version = 2; }},
        {"no rate", [](LameEncConfig& c) { c.sampleRateHz = 0; }},
        {"stereo mode", [](LameEncConfig& c) { c.stereoMode = 4; }},
        {"quality preset", [](LameEncConfig& c) { c.qualityPreset = 10; }},
        {"variable-rate quality", [](LameEncConfig& c) { c.vbrQuality = -1; }},
        {"reserved byte", [](LameEncConfig& c) { c.reserved76[100] = 1; }},
    };
    for (const auto& c : cases) {
        LameEncConfig config = Config(44100, kLameEncStereo);
        c.spoil(config);
        std::uint32_t chunk = 0, bufferBytes = 0;
        // Preset to a nonzero value, so the check for 0 proves that a refused init clears the
        // handle.
        LameEncStream stream = 99;
        EXPECT_EQ(Api().initStream(&config, &chunk, &bufferBytes, &stream), kLameEncBadConfig) << c.name;
        EXPECT_EQ(stream, 0u) << c.name;
    }
    std::uint32_t chunk = 0, bufferBytes = 0;
    LameEncStream stream = 0;
    // A null configuration has its own code, distinct from one whose contents are refused.
    EXPECT_EQ(Api().initStream(nullptr, &chunk, &bufferBytes, &stream), kLameEncBadParameter);
}

TEST_F(LameEnc, ChunkIsOneFrameOverAllChannels)
{
    // At 44100 and 48000 Hz a frame holds 1152 samples per channel, at the lower MPEG-2 rates 576.
    // So 16000 Hz stereo gives 576 * 2 = 1152, the same as 44100 Hz mono.
    const struct {
        std::uint32_t rate;
        std::int32_t mode;
        std::uint32_t chunk;
    } cases[] = {{44100, kLameEncStereo, 2304}, {44100, kLameEncMono, 1152}, {48000, kLameEncJointStereo, 2304},
                 {16000, kLameEncStereo, 1152}, {22050, kLameEncMono, 576}};
    for (const auto& c : cases) {
        LameEncConfig config = Config(c.rate, c.mode);
        std::uint32_t chunk = 0, bufferBytes = 0;
        LameEncStream stream = 0;
        ASSERT_EQ(Api().initStream(&config, &chunk, &bufferBytes, &stream), kLameEncOk) << c.rate;
        EXPECT_EQ(chunk, c.chunk) << c.rate;
        // Follows LAME's worst case of 1.25 times the samples per channel plus 7200. For a chunk
        // of 2304 that is 1152 * 5 / 4 + 7200 = 8640 bytes.
        EXPECT_GE(bufferBytes, chunk / 2 * 5 / 4 + 7200);
        EXPECT_EQ(Api().closeStream(stream), kLameEncOk);
    }
}

TEST_F(LameEnc, RefusesBadCallsInsteadOfTrustingThem)
{
    LameEncConfig config = Config(44100, kLameEncStereo);
    std::uint32_t chunk = 0, bufferBytes = 0;
    LameEncStream stream = 0;
    ASSERT_EQ(Api().initStream(&config, &chunk, &bufferBytes, &stream), kLameEncOk);
    // Two samples longer than a chunk, so the oversized call below still passes a buffer as long
    // as it claims.
    std::vector<std::int16_t> pcm(chunk + 2);
    std::vector<std::uint8_t> buffer(bufferBytes);
    std::uint32_t written = 0;
    EXPECT_EQ(Api().encodeChunk(stream, chunk + 2, pcm.data(), buffer.data(), &written), kLameEncBadParameter);
    // Three samples are not a whole number of stereo frames.
    EXPECT_EQ(Api().encodeChunk(stream, 3, pcm.data(), buffer.data(), &written), kLameEncBadParameter);
    // A value init never returned must be recognised as no handle, apart from the bad-parameter
    // cases above.
    EXPECT_EQ(Api().encodeChunk(stream + 8, 2, pcm.data(), buffer.data(), &written), kLameEncBadHandle);
    // An empty chunk is allowed, and its sample pointer may then be null.
    EXPECT_EQ(Api().encodeChunk(stream, 0, nullptr, buffer.data(), &written), kLameEncOk);
    EXPECT_EQ(Api().closeStream(stream), kLameEncOk);
    // Closing ends the handle: a second close and a late encode both have to be refused.
    EXPECT_EQ(Api().closeStream(stream), kLameEncBadHandle);
    EXPECT_EQ(Api().encodeChunk(stream, 2, pcm.data(), buffer.data(), &written), kLameEncBadHandle);
}

TEST_F(LameEnc, HeaderStatesTheFrameCountOfTheFile)
{
    // The header is marked "Info" for a constant rate and "Xing" for a variable one, so the kind
    // follows vbr and not the stereo mode.
    const struct {
        std::int32_t mode;
        bool vbr;
        const char* kind;
    } cases[] = {{kLameEncStereo, false, "Info"}, {kLameEncMono, false, "Info"}, {kLameEncJointStereo, true, "Xing"}};
    const std::string folder = FreshOutputFolder();
    for (const auto& c : cases) {
        LameEncConfig config = Config(44100, c.mode);
        config.vbrOn = c.vbr ? 1 : 0;
        config.vbrQuality = 5;
        // The 123 extra frames make the last chunk a partial one: 44223 is 38 chunks of 1152 and
        // 447 frames more.
        const std::vector<std::uint8_t> stream = Encode(config, 44100 + 123);
        const std::string path = folder + "/header.mp3";
        // The header call takes only a path, so the finished stream has to be in the file first;
        // the counts come from what the library kept of the encoding.
        WriteAllBytes(path, std::string(stream.begin(), stream.end()));
        ASSERT_EQ(Api().writeVbrHeader(path.c_str()), kLameEncOk);
        // The header belongs to one finished stream; it is not written twice.
        EXPECT_EQ(Api().writeVbrHeader(path.c_str()), kLameEncNoStream);

        const auto bytes = ReadAllBytes(path);
        const auto frames = ParseMp3Frames(bytes);
        ASSERT_GT(frames.size(), 2u);
        // The last frame must end exactly at the end of the file, so no stray bytes follow the
        // audio.
        EXPECT_EQ(frames.back().offset + frames.back().length, bytes.size()) << "frames end the stream";
        const auto header = ReadXingHeader(bytes, frames.front());
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->kind, c.kind);
        ASSERT_TRUE(header->frames.has_value());
        EXPECT_EQ(*header->frames, frames.size() - 1); // the audio frames after the header frame
        EXPECT_EQ(frames.front().channels, c.mode == kLameEncMono ? 1 : 2);
    }
}

TEST_F(LameEnc, HeaderIsKeptPerThreadAndNeedsAFinishedStream)
{
    const std::string folder = FreshOutputFolder();
    const std::string path = folder + "/header.mp3";
    // Leaves a header waiting on this thread, which the other thread must not see.
    const std::vector<std::uint8_t> stream = Encode(Config(44100, kLameEncStereo), 5000);
    WriteAllBytes(path, std::string(stream.begin(), stream.end()));

    LameEncResult elsewhere = kLameEncOk;
    std::thread other([&] { elsewhere = Api().writeVbrHeader(path.c_str()); });
    // The result is written by the other thread, so it may be read only after the join.
    other.join();
    EXPECT_EQ(elsewhere, kLameEncNoStream);

    // A file that does not start with a frame is left alone.
    const std::string text = folder + "/text.mp3";
    WriteAllBytes(text, std::string(4000, 'x'));
    // A file error and not kLameEncNoStream: the header was still waiting on this thread, so the
    // attempt from the other thread did not use it up.
    EXPECT_EQ(Api().writeVbrHeader(text.c_str()), kLameEncFileError);
    EXPECT_EQ(ReadAllBytes(text), std::vector<std::uint8_t>(4000, 'x'));

    // Without the header switch the stream reserves no frame and there is nothing to write.
    LameEncConfig config = Config(44100, kLameEncStereo);
    config.writeVbrHeader = 0;
    const std::vector<std::uint8_t> plain = Encode(config, 5000);
    EXPECT_FALSE(ReadXingHeader(plain, *ParseMp3Frame(plain, 0)).has_value());
    // The text file that was refused above now gives success, because with the switch off the call
    // has no header to place in it.
    EXPECT_EQ(Api().writeVbrHeader(text.c_str()), kLameEncOk);
}

TEST_F(LameEnc, HeaderGoesIntoTheFirstFrameAfterALeadingId3v2Tag)
{
    const std::string folder = FreshOutputFolder();
    const std::string path = folder + "/tagged.mp3";
    const std::vector<std::uint8_t> stream = Encode(Config(44100, kLameEncStereo), 20000);
    // "ID3", version 3.0, no flags, synch-safe size 20, then 20 bytes of frames.
    std::string file("ID3\x03\x00\x00\x00\x00\x00\x14", 10);
    // These 20 bytes match the size in the tag header, 0x14, so the audio starts at 10 + 20 = 30,
    // the offset the frames are parsed from below.
    file += std::string(20, 'p');
    file.append(stream.begin(), stream.end());
    WriteAllBytes(path, file);
    ASSERT_EQ(Api().writeVbrHeader(path.c_str()), kLameEncOk);

    const auto bytes = ReadAllBytes(path);
    // The tag must come through unchanged; a header placed by counting from the start of the file
    // would overwrite it.
    EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 30), std::string(20, 'p'));
    const auto frames = ParseMp3Frames(bytes, 30);
    ASSERT_GT(frames.size(), 2u);
    const auto header = ReadXingHeader(bytes, frames.front());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->frames.value_or(0), frames.size() - 1);
}

TEST_F(LameEnc, VariableRateQualityNineIsTheBestSound)
{
    // Indexed by quality / 9, so quality 0 lands in slot 0 and quality 9 in slot 1.
    std::size_t bytes[2] = {};
    for (const int quality : {0, 9}) {
        LameEncConfig config = Config(44100, kLameEncJointStereo);
        config.vbrOn = 1;
        // In variable-rate mode this is the minimum, set low so that it does not lift the small
        // result and hide the difference.
        config.bitrateKbps = 32;
        config.vbrQuality = quality;
        bytes[quality / 9] = Encode(config, 44100).size();
    }
    // Size stands in for sound quality: 9 must give more than one and a half times the bytes of 0.
    // This scale runs opposite to LAME's own, where 0 is the best, so the library has to turn it
    // round.
    EXPECT_GT(bytes[1], bytes[0] * 3 / 2) << bytes[0] << " " << bytes[1];
}

TEST_F(LameEnc, VersionNamesTheEncoder)
{
    LameEncVersion version{};
    Api().version(&version);
    EXPECT_EQ(version.libraryMajor, 1);
    // A lower bound, so a newer encoder still passes, while the library's own major number must be
    // exactly 1.
    EXPECT_GE(version.encoderMajor, 3);
    EXPECT_NE(std::strlen(version.encoderText), 0u);
}

} // namespace
