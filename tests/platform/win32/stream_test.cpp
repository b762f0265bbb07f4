/*
 * Runs one sequence of writes, seeks, resizes and copies against both a memory stream and a file
 * stream, so the two must agree on positions, sizes and error codes. ExerciseStream expects an
 * empty, writable stream and leaves it cut to the five bytes "hello", which the file test then
 * looks for on disk. Opening errors are checked separately, as they concern files alone.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/test_home.h"
#include "win32/stream.h"

namespace {

LARGE_INTEGER Offset(LONGLONG v)
{
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

// Reads from the current position to the end, so callers seek first. The end shows as S_OK with
// zero bytes, which is why both the result and the count are tested.
std::string ReadAll(IStream* s)
{
    std::string out;
    // A small buffer forces repeated reads: 14 bytes take two full reads and a third that returns
    // nothing.
    char buffer[7];
    ULONG got = 0;
    while (s->Read(buffer, sizeof buffer, &got) == S_OK && got > 0)
        out.append(buffer, got);
    return out;
}

// The same behaviour is asked of both kinds of stream.
void ExerciseStream(IStream* s)
{
    ULONG n = 0;
    ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);

    ULARGE_INTEGER pos;
    ASSERT_EQ(s->Seek(Offset(-5), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 6u);
    EXPECT_EQ(ReadAll(s), "world");

    // Read at the end: no bytes, not an error.
    char c = 0;
    EXPECT_EQ(s->Read(&c, 1, &n), S_OK);
    EXPECT_EQ(n, 0u);

    // Before the start is refused and the position stays.
    EXPECT_EQ(s->Seek(Offset(-100), STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
    // A move by zero only reports the position, still 11 after the refused seek.
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 11u);

    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(s->Seek(Offset(13), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    // The text ends at offset 11 and the mark sits at 13, so offsets 11 and 12 are the gap and the
    // size is 14.
    EXPECT_EQ(st.cbSize.QuadPart, 14u);
    ASSERT_EQ(s->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(ReadAll(s), std::string("hello world\0\0!", 14));

    ULARGE_INTEGER size;
    size.QuadPart = 5;
    ASSERT_EQ(s->SetSize(size), S_OK);
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 5u);

    // CopyTo from the current position into another stream.
    CComPtr<IStream> target;
    ASSERT_EQ(CreateMemoryStream(&target), S_OK);
    ASSERT_EQ(s->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER want, read, written;
    // More than the source holds: from offset 1 of 5 bytes only 4 remain, and the copy stops there
    // with S_OK.
    want.QuadPart = 1000;
    ASSERT_EQ(s->CopyTo(target, want, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(written.QuadPart, 4u);
    // Copying moved the target's position past the new bytes, so it goes back to the start before
    // reading.
    target->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(ReadAll(target), "ello");

    CComPtr<ISequentialStream> seq = CComPtr<IStream>(s).As<ISequentialStream>();
    EXPECT_TRUE(seq);
}

TEST(Stream, MemoryStream)
{
    CComPtr<IStream> s;
    ASSERT_EQ(CreateMemoryStream(&s), S_OK);
    ExerciseStream(s);

    CComPtr<IStream> preset;
    ASSERT_EQ(CreateMemoryStream("abc", 3, &preset), S_OK);
    EXPECT_EQ(ReadAll(preset), "abc");
}

TEST(Stream, FileStreamWritesTheFile)
{
    const std::string path = SvTestHome() + "/stream.bin";
    {
        // The enclosing block drops the stream before the file is read back by other means.
        CComPtr<IStream> s;
        ASSERT_EQ(CreateFileStream(path, STGM_READWRITE | STGM_CREATE, &s), S_OK);
        ExerciseStream(s);
        EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");

    CComPtr<IStream> ro;
    ASSERT_EQ(CreateFileStream(path, STGM_READ, &ro), S_OK);
    EXPECT_EQ(ro->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(ReadAll(ro), "hello");
}

TEST(Stream, FileStreamOpenErrors)
{
    CComPtr<IStream> s;
    EXPECT_EQ(CreateFileStream(SvTestHome() + "/missing.bin", STGM_READ, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(CreateFileStream(SvTestHome(), STGM_READ, &s), STG_E_ACCESSDENIED) << "a folder is no stream";
    static int runs = 0; // a repeated run makes a FIFO of its own
    const std::string fifo = SvTestHome() + "/fifo." + std::to_string(++runs);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
    EXPECT_EQ(CreateFileStream(fifo, STGM_READ, &s), STG_E_ACCESSDENIED) << "must not hang on a FIFO";
    EXPECT_FALSE(s);
}

} // namespace
