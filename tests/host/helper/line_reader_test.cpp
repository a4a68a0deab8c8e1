/*
 * A real pipe feeds LineReader, so the tests decide which bytes arrive together and when input
 * ends. They cover joining and splitting of chunks, the timeout, the end of input and the length
 * limit.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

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
        ASSERT_EQ(::write(_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void closeWriter() {
        // Setting the descriptor to -1 lets a test close the writer early: the destructor calls
        // this again and must not close a number that may have been reused.
        if (_fds[1] >= 0) {
            ::close(_fds[1]);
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
    // The reader keeps "tw" across the timeout; the later "o\n" completes it to "two".
    EXPECT_EQ(reader.next(line, 50), Status::timedOut) << "half a line is not a line";
    pipe.write("o\n\nthree\n");
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "two");
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "three");
    pipe.write("unfinished");
    pipe.closeWriter();
    EXPECT_EQ(reader.next(line, 1000), Status::endOfInput);
}

TEST(LineReaderTest, AnOverlongLineIsSkippedWholeAndTheNextOneRead) {
    Pipe pipe;
    LineReader reader(pipe.reader(), 16);
    std::string line;
    pipe.write(std::string(40, 'x'));
    pipe.write(std::string(40, 'y') + "\nnext\n");
    // The 80 characters came in two writes, yet the limit of 16 is reported once for the whole
    // line.
    EXPECT_EQ(reader.next(line, 1000), Status::tooLong);
    EXPECT_EQ(reader.next(line, 1000), Status::line);
    EXPECT_EQ(line, "next");
}

}  // namespace
}  // namespace quillmere::helper
