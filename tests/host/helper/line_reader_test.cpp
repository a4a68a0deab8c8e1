/*
 * Runs LineReader on the read end of a real pipe, where bytes arrive in chunks that do not match
 * the lines. The cases cover how lines are joined and split, how a line over the limit is dropped,
 * and how much the reader buffers meanwhile.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

namespace quillmere::helper {
namespace {

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(_fds), 0); }
    ~Pipe() {
        closeWriter();
        ::close(_fds[0]);
    }
    int reader() const { return _fds[0]; }
    void write(const std::string& text) {
        // One write must take the whole text. A text larger than the pipe holds blocks until
        // someone reads, so it has to be written from another thread.
        ASSERT_EQ(::write(_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeWriter() {
        if (_fds[1] >= 0) {
            ::close(_fds[1]);
            // Keeps the destructor from closing the same number twice after an explicit
            // closeWriter.
            _fds[1] = -1;
        }
    }

private:
    int _fds[2] = {-1, -1};
};

using Status = LineReader::Status;

TEST(LineReaderTest, SplitsLinesAcrossAndWithinChunksAndDropsCarriageReturns) {
    Pipe pipe;
    LineReader reader(pipe.reader());
    pipe.write("one\r\ntw");
    std::string line;
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(reader.next(line, 50), Status::timedOut) << "half a line is not a line";
    // The "tw" kept through the timeout is completed here to "two"; the second line feed makes an
    // empty line, which is reported as a line.
    pipe.write("o\n\nthree\n");
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "two");
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "three");
    pipe.write("unfinished");
    pipe.closeWriter();
    // Text without a line feed at the end of input is not handed out as a line.
    EXPECT_EQ(reader.next(line, 1000), Status::endOfInput);
}

TEST(LineReaderTest, AnOverlongLineIsSkippedWholeAndTheNextOneRead) {
    Pipe pipe;
    LineReader reader(pipe.reader(), 16);
    std::string line;
    // The two writes form one line of 80 bytes against a limit of 16, reported as too long just
    // once.
    pipe.write(std::string(40, 'x'));
    pipe.write(std::string(40, 'y') + "\nnext\n");
    EXPECT_EQ(reader.next(line, 1000), Status::tooLong);
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "next");
}

TEST(LineReaderTest, ALineAtTheLimitIsReadAndOneByteMoreIsRefused) {
    constexpr std::size_t kLimit = 16;
    struct Case {
        std::string line;
        Status expected;
    };
    const Case cases[] = {
        {std::string(kLimit, 'a'), Status::line},
        {std::string(kLimit + 1, 'b'), Status::tooLong},
        {std::string(kLimit - 1, 'c'), Status::line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Pipe pipe;
        LineReader reader(pipe.reader(), kLimit);
        pipe.write(c.line + "\nafter\n");
        std::string line;
        EXPECT_EQ(reader.next(line, 1000), c.expected);
        if (c.expected == Status::line) {
            EXPECT_EQ(line, c.line);
        }
        EXPECT_EQ(reader.next(line, 1000), Status::line);
        EXPECT_EQ(line, "after");
        // A line of 16 bytes needs 17 with its line feed, hence the one byte over the limit.
        EXPECT_LE(reader.peakBuffered(), kLimit + 1);
    }
}

// Far more than a pipe holds, without a line feed: the buffer stays at the limit throughout.
TEST(LineReaderTest, EndlessInputWithoutALineFeedNeverGrowsTheBufferPastTheLimit) {
    constexpr std::size_t kLimit = 100;
    Pipe pipe;
    LineReader reader(pipe.reader(), kLimit);
    // 64 blocks of 64 KiB make 4 MiB, so writing and reading on one thread would deadlock.
    std::thread writer([&pipe] {
        const std::string block(64 * 1024, 'x');
        for (int i = 0; i < 64; ++i) {
            pipe.write(block);
        }
        pipe.write("\nnext\n");
    });
    std::string line;
    EXPECT_EQ(reader.next(line, 30'000), Status::tooLong);
    EXPECT_EQ(reader.next(line, 30'000), Status::line);
    EXPECT_EQ(line, "next");
    // The thread uses pipe by reference and must end before pipe is destroyed.
    writer.join();
    EXPECT_LE(reader.peakBuffered(), kLimit + 1);
    EXPECT_GT(reader.peakBuffered(), 0u);
}

}  // namespace
}  // namespace quillmere::helper
