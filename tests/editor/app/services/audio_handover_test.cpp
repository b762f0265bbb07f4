// Audio handed to the running editor over the single-instance socket: the
// block header, the check of the WAV image, and whole hand-overs between two
// channel objects over real sockets, with senders that lie about sizes, stop
// early, stall, send garbage or belong to another user.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "appservices/audio_handover.h"
#include "appservices/single_instance.h"
#include "testsupport/test_home.h"

namespace {

// Appends the low byte first, as WAV files need on any host, and drops bits above 16: 0xFFFE
// becomes FE FF.
void Put16(std::string& s, unsigned v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// A float WAV image; the fields are what the cases below spoil one by one.
struct WavSpec {
    unsigned tag = 3;
    unsigned channels = 2;
    std::uint32_t rate = 44100;
    unsigned bits = 32;
    // Added to the computed frame size: stereo at 32 bits gives 2 * 32 / 8 = 8, and a delta of 4
    // writes 12. The byte rate is derived from the changed value too.
    int blockAlignDelta = 0;
    std::uint32_t frames = 5;
    // Changes only the length written in the data chunk, never the samples. Five stereo frames are
    // 40 bytes: -2 declares 38, which is no multiple of 8, and 8 declares 48, more than the image
    // holds.
    int dataLenDelta = 0;
    int riffDelta = 0;
    bool extensible = false;
    unsigned subFormat = 3;
    std::string extraChunk; // placed between "fmt " and "data"
    bool formatChunk = true;
    bool dataChunk = true;
};

// Builds from the inside out, because each chunk size is known only when its content is finished.
// The default spec gives 84 bytes: 12 for RIFF and WAVE, 24 for the format chunk, 8 for the data
// header and 40 for the samples.
std::string MakeWav(const WavSpec& w)
{
    std::string fmt;
    // An extensible header always carries 0xFFFE here and ignores tag; the real sample format then
    // goes into subFormat below.
    Put16(fmt, w.extensible ? 0xFFFE : w.tag);
    Put16(fmt, w.channels);
    Put32(fmt, w.rate);
    const unsigned align = unsigned(int(w.channels * w.bits / 8) + w.blockAlignDelta);
    Put32(fmt, w.rate * align);
    Put16(fmt, align);
    Put16(fmt, w.bits);
    if (w.extensible) {
        // The extension is 22 bytes long: 2 for the valid bits, 4 for the speaker mask and 16 for
        // the format identifier, of which subFormat is the first 2.
        Put16(fmt, 22);
        Put16(fmt, w.bits);
        Put32(fmt, w.channels == 1 ? 4 : 3);
        Put16(fmt, w.subFormat);
        // The length must be given, since the literal begins with zero bytes and would otherwise
        // end as an empty string.
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    if (w.formatChunk) {
        body += "fmt ";
        Put32(body, std::uint32_t(fmt.size()));
        body += fmt;
    }
    body += w.extraChunk;
    if (w.dataChunk) {
        std::string samples;
        // Samples are 4-byte floats whatever tag and bits say. The 16-bit case therefore still has
        // 40 data bytes, a whole number of its 4-byte frames, so its length gives no reason for
        // refusal.
        for (std::uint32_t i = 0; i < w.frames * w.channels; ++i) {
            float f = float(i) / 16.0f;
            samples.append(reinterpret_cast<const char*>(&f), 4);
        }
        body += "data";
        Put32(body, std::uint32_t(int(samples.size()) + w.dataLenDelta));
        body += samples;
    }
    std::string riff = "RIFF";
    // The size is taken after all chunks are in place, so a wrong data length or a missing chunk
    // leaves the RIFF size correct unless riffDelta spoils it as well.
    Put32(riff, std::uint32_t(int(body.size()) + w.riffDelta));
    return riff + body;
}

// Starts from the valid default and applies one change, so a table row shows just what differs
// from an image that passes.
WavSpec W(const std::function<void(WavSpec&)>& change)
{
    WavSpec w;
    change(w);
    return w;
}

AudioHandoverLimits Reserve(std::uint64_t bytes)
{
    AudioHandoverLimits l;
    l.reserveBytes = bytes;
    return l;
}

AudioHandoverLimits IdleTimeout(std::chrono::milliseconds t)
{
    AudioHandoverLimits l;
    l.idleTimeout = t;
    return l;
}

AUDIOHANDOVERDATA NewDocument()
{
    AUDIOHANDOVERDATA d;
    d.channelMask = kHandoverNewDocument;
    return d;
}

// The position is fixed at -5 and 7, so the negative value shows whether the sign survives writing
// and reading.
std::string Header(std::uint32_t mask, std::uint32_t n)
{
    AUDIOHANDOVERDATA d;
    d.x = -5;
    d.y = 7;
    d.channelMask = mask;
    d.byteCount = n;
    unsigned char raw[kAudioHandoverHeaderBytes];
    WriteAudioHandoverHeader(d, raw);
    return std::string(reinterpret_cast<char*>(raw), sizeof raw);
}

// Writing leaves the file offset at the end, so code that is given this descriptor has to seek or
// read at absolute positions.
int MemFile(const std::string& bytes)
{
    int fd = memfd_create("image", MFD_CLOEXEC);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    return fd;
}

// The order of the entries is unspecified, and a missing folder throws, so the folder has to exist
// before the call.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().string());
    return out;
}

} // namespace

TEST(HandoverHeader, KeepsTheOffsetsAndRefusesOutOfRangeFields)
{
    const std::string raw = Header(3, 1000);
    ASSERT_EQ(raw.size(), 32u);
    // The fields are compared as raw bytes, since a round trip alone would not notice a moved
    // offset or a changed byte order. The mask sits at 24, the byte count at 28 (1000 is 0x3E8,
    // stored as E8 03 00 00) and x at 0.
    EXPECT_EQ(std::memcmp(raw.data() + 24, "\x03\x00\x00\x00", 4), 0);
    EXPECT_EQ(std::memcmp(raw.data() + 28, "\xE8\x03\x00\x00", 4), 0);
    EXPECT_EQ(std::memcmp(raw.data() + 0, "\xFB\xFF\xFF\xFF", 4), 0);
    // Masks from 1 to 0xFF and the single value 0xFFFF pass, while 0, 0x100 and 0xFFFE lie just
    // outside. The smallest size is 44 bytes, which is what MakeWav produces for a plain image
    // without frames: 12 + 24 + 8.
    const struct {
        std::uint32_t mask, n;
        bool ok;
    } cases[] = {
        {0xFFFF, 44, true}, {1, 1000, true},      {0xFF, 1000, true},  {0, 1000, false},
        {0x100, 1000, false}, {0xFFFE, 1000, false}, {0xFFFFFFFF, 1000, false}, {3, 43, false},
    };
    for (const auto& c : cases) {
        const std::string h = Header(c.mask, c.n);
        AUDIOHANDOVERDATA d;
        std::string error;
        EXPECT_EQ(ReadAudioHandoverHeader(reinterpret_cast<const unsigned char*>(h.data()), &d, &error), c.ok)
            << std::hex << c.mask << " " << std::dec << c.n;
        if (c.ok) {
            EXPECT_EQ(d.channelMask, c.mask);
            EXPECT_EQ(d.byteCount, c.n);
            EXPECT_EQ(d.x, -5);
            EXPECT_EQ(d.y, 7);
        }
    }
}

TEST(HandoverImage, OnlyWholeFloatWavImagesPass)
{
    std::string cue = "cue ";
    Put32(cue, 4);
    Put32(cue, 0);
    std::string odd = "junk";
    // The declared size of 3 leaves out the pad byte, so a reader must step over 4 bytes to find
    // the data chunk that follows.
    Put32(odd, 3);
    odd += "abc";
    odd += '\0'; // pad byte
    std::string runaway = "LIST";
    // The chunk content starts at offset 44, and 44 + 0x7FFFFFF0 exceeds the signed 32-bit range,
    // so the bounds check must not wrap round when it adds the two.
    Put32(runaway, 0x7FFFFFF0);
    const struct {
        const char* name;
        WavSpec spec;
        bool ok;
    } cases[] = {
        {"stereo float", {}, true},
        {"mono float", W([](WavSpec& w) { w.channels = 1; }), true},
        {"extensible float", W([](WavSpec& w) { w.extensible = true; }), true},
        {"markers before the data", W([&](WavSpec& w) { w.extraChunk = cue; }), true},
        {"odd chunk with its pad byte", W([&](WavSpec& w) { w.extraChunk = odd; }), true},
        {"no frames", W([](WavSpec& w) { w.frames = 0; }), true},
        {"16-bit PCM", W([](WavSpec& w) { w.tag = 1; w.bits = 16; }), false},
        {"float of 64 bits", W([](WavSpec& w) { w.bits = 64; }), false},
        {"extensible PCM", W([](WavSpec& w) { w.extensible = true; w.subFormat = 1; }), false},
        {"three channels", W([](WavSpec& w) { w.channels = 3; }), false},
        {"no channels", W([](WavSpec& w) { w.channels = 0; }), false},
        {"rate 0", W([](WavSpec& w) { w.rate = 0; }), false},
        {"rate beyond 768 kHz", W([](WavSpec& w) { w.rate = 800000; }), false},
        {"block align off", W([](WavSpec& w) { w.blockAlignDelta = 4; }), false},
        {"partial frame", W([](WavSpec& w) { w.dataLenDelta = -2; }), false},
        {"data longer than the image", W([](WavSpec& w) { w.dataLenDelta = 8; }), false},
        {"RIFF size off", W([](WavSpec& w) { w.riffDelta = 4; }), false},
        {"chunk beyond the image", W([&](WavSpec& w) { w.extraChunk = runaway; }), false},
        {"no format chunk", W([](WavSpec& w) { w.formatChunk = false; }), false},
        {"no data chunk", W([](WavSpec& w) { w.dataChunk = false; }), false},
    };
    for (const auto& c : cases) {
        const std::string wav = MakeWav(c.spec);
        const int fd = MemFile(wav);
        HandoverWavInfo info;
        std::string error;
        EXPECT_EQ(CheckHandoverWavImage(fd, wav.size(), &info, &error), c.ok) << c.name << ": " << error;
        if (c.ok) {
            EXPECT_EQ(info.channels, c.spec.channels) << c.name;
            EXPECT_EQ(info.sampleRate, c.spec.rate) << c.name;
            EXPECT_EQ(info.frames, c.spec.frames) << c.name;
        }
        close(fd);
    }
    // Garbage and a truncated image.
    for (const std::string& bytes : {std::string(100, 'x'), MakeWav({}).substr(0, 60)}) {
        // The second image is cut from 84 to 60 bytes: both headers are whole, but only 16 of the
        // 40 sample bytes remain. The null pointers also show that the info and error outputs are
        // optional.
        const int fd = MemFile(bytes);
        EXPECT_FALSE(CheckHandoverWavImage(fd, bytes.size(), nullptr, nullptr));
        close(fd);
    }
}

namespace {

// The receiving side on one end of a socket pair, the test writing the other.
struct Pair : ::testing::Test {
    std::string folder = SvTestHome() + "/handover";
    // The value -1 marks an end that isn't open, so TearDown skips it if SetUp fails before the
    // pair exists.
    int ends[2] = {-1, -1};
    void SetUp() override
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    }
    void TearDown() override
    {
        for (int fd : ends)
            if (fd >= 0)
                close(fd);
    }
    bool Receive(const std::string& sent, bool closeAfter, ReceivedAudioHandover* out, std::string* error,
                 AudioHandoverLimits limits = {})
    {
        // Sending needs its own thread, because an image larger than the socket buffer blocks the
        // sender until the receiver reads, and the receiver runs on the calling thread.
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < sent.size()) {
                // A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // closed receiver into an error return instead of a signal that would end the test
                // program.
                ssize_t n = send(ends[1], sent.data() + done, sent.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            // Ends only the sending direction, so the receiver sees end of file while the
            // descriptor stays open for TearDown to close.
            if (closeAfter)
                shutdown(ends[1], SHUT_WR);
        });
        const bool ok = ReceiveAudioHandover(ends[0], {}, folder, limits, -1, out, error);
        writer.join();
        return ok;
    }
};

} // namespace

TEST_F(Pair, AWholeImageLandsInAPrivateFileByteForByte)
{
    // 300000 stereo frames are 2,400,000 sample bytes, or 2,400,044 with the headers.
    const std::string wav = MakeWav(W([](WavSpec& w) { w.frames = 300000; })); // larger than one copy buffer
    ReceivedAudioHandover got;
    std::string error;
    ASSERT_TRUE(Receive(Header(0xFFFF, std::uint32_t(wav.size())) + wav, true, &got, &error)) << error;
    EXPECT_EQ(got.header.channelMask, 0xFFFFu);
    EXPECT_EQ(got.format.frames, 300000u);
    // The delivered file must be the only one in the folder, so no partial or second copy may
    // remain beside it. It is the caller's to delete, as the last line does.
    ASSERT_EQ(FilesIn(folder), std::vector<std::string>{got.path});
    struct stat st{};
    ASSERT_EQ(stat(got.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(got.path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(back == wav);
    std::filesystem::remove(got.path);
}

TEST_F(Pair, BadBlocksLeaveNoFile)
{
    const std::string wav = MakeWav({});
    const std::uint32_t n = std::uint32_t(wav.size());
    const std::string pcm = MakeWav(W([](WavSpec& w) {
        w.tag = 1;
        w.bits = 16;
    }));
    // Each block fails at its own point: the header cut to 20 of its 32 bytes, an image that ends
    // 100 bytes early, or a full-length image with wrong content. The last case reserves about
    // 2^62 bytes, more than any disk has free, yet small enough that adding the image size can't
    // overflow 64 bits.
    const struct {
        const char* name;
        std::string sent;
        AudioHandoverLimits limits;
    } cases[] = {
        {"n beyond the data", Header(0xFFFF, n + 100) + wav, {}},
        {"short header", Header(0xFFFF, n).substr(0, 20), {}},
        {"nothing at all", "", {}},
        {"garbage image", Header(0xFFFF, 200) + std::string(200, 'g'), {}},
        {"16-bit image", Header(3, std::uint32_t(pcm.size())) + pcm, {}},
        {"mask out of range", Header(0x1FF, n) + wav, {}},
        {"n beyond the free space", Header(0xFFFF, n) + wav, Reserve(~0ull >> 2)},
    };
    for (const auto& c : cases) {
        ReceivedAudioHandover got;
        std::string error;
        EXPECT_FALSE(Receive(c.sent, true, &got, &error, c.limits)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(FilesIn(folder).empty()) << c.name;
        // The sending side of the old pair is shut down, so each case needs a new one. Calling
        // TearDown by hand closes both old ends first; the new descriptors then replace them in
        // ends, and the final TearDown closes those.
        TearDown();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    }
}

TEST_F(Pair, ASenderThatStallsIsDroppedAfterTheIdleTimeOut)
{
    const std::string wav = MakeWav({});
    ReceivedAudioHandover got;
    std::string error;
    // Half the image, and the connection kept open. All of it is in the
    // socket before the receiver starts: only the missing half can keep the
    // receiver waiting, however slowly a sending thread would be scheduled.
    const std::string sent = Header(0xFFFF, std::uint32_t(wav.size())) + wav.substr(0, wav.size() / 2);
    // These are 32 header bytes and 42 of the 84 image bytes, few enough for the socket buffer to
    // take in one call without a reader.
    ASSERT_EQ(send(ends[1], sent.data(), sent.size(), MSG_NOSIGNAL), ssize_t(sent.size()));
    EXPECT_FALSE(ReceiveAudioHandover(ends[0], {}, folder, IdleTimeout(std::chrono::milliseconds(50)), -1, &got, &error));
    EXPECT_EQ(error, "the sender stalled");
    EXPECT_TRUE(FilesIn(folder).empty());
}

namespace {

struct Editor : ::testing::Test {
    std::string folder = SvTestHome() + "/run";
    std::string inbox = SvTestHome() + "/inbox";
    // Guards received, which the receiver callback fills from the listening side. The tests read
    // it without the lock only after StopListening.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<ReceivedAudioHandover> received;
    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(inbox);
        // The inbox starts empty in each test, so files found there later come from that test's
        // own hand-overs.
        std::filesystem::create_directories(inbox);
    }
    void Listen(CSingleInstance& editor, AudioHandoverLimits limits = {})
    {
        // A failed assertion here only leaves this helper, and the calling test goes on. The
        // receiver is set before Listen, so no connection can come in while there is none.
        ASSERT_TRUE(editor.Acquire());
        editor.SetAudioReceiver(
            [this](ReceivedAudioHandover r) {
                std::lock_guard<std::mutex> g(lock);
                received.push_back(std::move(r));
                arrived.notify_all();
            },
            inbox, limits);
        ASSERT_TRUE(editor.Listen([](const std::string&) { return true; }));
    }
    std::string WriteWav(const WavSpec& spec)
    {
        const std::string path = SvTestHome() + "/send.wav";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned. Each call overwrites the same file.
        std::ofstream(path, std::ios::binary) << MakeWav(spec);
        return path;
    }
    // What a raw client gets back for what it sends.
    static std::string Exchange(const std::string& socketPath, const std::string& bytes)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path is always terminated; a
        // longer path would be cut short.
        std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Tells the editor that no more bytes will come, while the other direction stays open for
        // the answer.
        shutdown(fd, SHUT_WR);
        std::string answer;
        char buf[16];
        pollfd p{fd, POLLIN, 0};
        // The answer may arrive in pieces, so reading goes on until the editor closes the
        // connection. Each wait is limited to 10 seconds, after which a silent editor gives a
        // short or empty answer and the comparison fails instead of hanging.
        while (poll(&p, 1, 10000) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            answer.append(buf, std::size_t(n));
        }
        close(fd);
        return answer;
    }
};

} // namespace

TEST_F(Editor, AHandoverReachesTheReceiverAndIsAnsweredTwo)
{
    CSingleInstance editor(folder, "editor");
    Listen(editor);
    AUDIOHANDOVERDATA header;
    header.channelMask = 3;
    header.x = 100;
    std::string error;
    ASSERT_TRUE(SendAudioHandover(editor.SocketPath(), header, WriteWav(W([](WavSpec& w) { w.channels = 1; w.frames = 1000; })), &error))
        << error;
    {
        std::unique_lock<std::mutex> g(lock);
        // The predicate is tested before waiting, so a hand-over that arrived earlier isn't
        // missed, and a spurious wake-up doesn't end the wait.
        ASSERT_TRUE(arrived.wait_for(g, std::chrono::seconds(20), [&] { return !received.empty(); }));
    }
    editor.StopListening();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].header.channelMask, 3u);
    EXPECT_EQ(received[0].header.x, 100);
    EXPECT_EQ(received[0].format.channels, 1);
    EXPECT_EQ(received[0].format.frames, 1000u);
    // Finding inbox at position 0 means that the path starts with it.
    EXPECT_EQ(received[0].path.rfind(inbox, 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(received[0].path)) << "the receiver owns the file";
}

TEST_F(Editor, RefusedHandoversAreAnsweredTwoAndDeliverNothing)
{
    CSingleInstance editor(folder, "editor");
    Listen(editor);
    const std::string wav = MakeWav({});
    // The first block promises 10 bytes more than it sends, the second sends all of its 100 bytes
    // but no WAV image, and the third ends before the header.
    for (const std::string& sent : {"HANDOVER\n" + Header(0xFFFF, std::uint32_t(wav.size()) + 10) + wav,
                                    "HANDOVER\n" + Header(0xFFFF, 100) + std::string(100, 'z'),
                                    std::string("HANDOVER\n")})
        EXPECT_EQ(Exchange(editor.SocketPath(), sent), "2\n");
    editor.StopListening();
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(FilesIn(inbox).empty());
}

TEST_F(Editor, AnotherUsersHandoverIsClosedUnread)
{
    CSingleInstance editor(folder, "editor");
    Listen(editor);
    // The reader belongs to the class, not to this editor, so the previous one is put back below;
    // otherwise later tests would see a foreign user too. It must be replaced before the
    // connection is made.
    auto previous = CSingleInstance::SetPeerUidReader([](int, uid_t* uid) {
        *uid = getuid() + 1;
        return true;
    });
    std::string error;
    EXPECT_FALSE(SendAudioHandover(editor.SocketPath(), NewDocument(), WriteWav({}), &error));
    CSingleInstance::SetPeerUidReader(previous);
    editor.StopListening();
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(FilesIn(inbox).empty());
}

TEST_F(Editor, StoppingEndsAHandoverInProgressAtOnce)
{
    CSingleInstance editor(folder, "editor");
    // An idle time far beyond any wait below: only the stop can end the
    // hand-over in time.
    Listen(editor, IdleTimeout(std::chrono::minutes(10)));
    // A sender that promises more than it sends and keeps the connection.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, editor.SocketPath().c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string start = "HANDOVER\n" + Header(0xFFFF, 1000000) + "RIFF";
    // Only 4 of the promised 1,000,000 image bytes are sent and the socket isn't shut down, so the
    // editor sees neither enough data nor an end of file.
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    // The answer comes only once the editor gives up; stopping makes it so.
    pollfd p{fd, POLLIN, 0};
    // No answer within 100 ms shows that the hand-over hasn't been finished or refused by itself
    // before the stop.
    EXPECT_EQ(poll(&p, 1, 100), 0);
    const auto before = std::chrono::steady_clock::now();
    editor.StopListening();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::minutes(1));
    close(fd);
    EXPECT_TRUE(received.empty());
    // The stop also has to remove whatever part of the image was already stored.
    EXPECT_TRUE(FilesIn(inbox).empty());
}
