// Writes a pair of text files for the benchmark.
//
//   make_pairs FILE1 FILE2 BYTES EVERY [SEED]
//
// FILE1 gets lines of 60 to 100 bytes (CR LF included) of printable ASCII
// until it holds at least BYTES bytes; the content depends on SEED only.
// FILE2 is the same, except that every EVERY-th line has one byte changed to
// another printable character (EVERY 0: the files are identical). Both files
// have the same number of lines and the same size.
// Prints "LINES DIFFERING BYTES" on standard output.

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// splitmix64: small, fast, and the same sequence on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

[[noreturn]] void fail(const char* what, const char* name)
{
    std::fprintf(stderr, "make_pairs: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

class Output {
public:
    explicit Output(const char* name) : name_(name), buffer_(1 << 20)
    {
        fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            fail("cannot create", name);
    }
    void put(const char* data, std::size_t length)
    {
        if (used_ + length > buffer_.size())
            flush();
        std::memcpy(buffer_.data() + used_, data, length);
        used_ += length;
    }
    void flush()
    {
        std::size_t done = 0;
        while (done < used_) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("cannot write", name_);
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }
    void close()
    {
        flush();
        if (::close(fd_) != 0)
            fail("cannot close", name_);
    }

private:
    const char* name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    int fd_ = -1;
};

std::uint64_t number(const char* text, const char* what)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') {
        std::fprintf(stderr, "make_pairs: bad %s: %s\n", what, text);
        std::exit(2);
    }
    return value;
}

constexpr int firstPrintable = 0x20;
constexpr int printables = 95;  // 20h to 7Eh

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: make_pairs FILE1 FILE2 BYTES EVERY [SEED]\n");
        return 2;
    }
    const std::uint64_t bytes = number(argv[3], "size");
    const std::uint64_t every = number(argv[4], "line interval");
    Random random(argc == 6 ? number(argv[5], "seed") : 1);

    std::array<char, 256> printable{};
    for (int i = 0; i < 256; ++i)
        printable[i] = static_cast<char>(firstPrintable + i * printables / 256);

    Output first(argv[1]);
    Output second(argv[2]);
    char line[112];
    std::uint64_t written = 0;
    std::uint64_t lines = 0;
    std::uint64_t differing = 0;
    while (written < bytes) {
        const std::uint64_t shape = random.next();
        const std::size_t length = 58 + shape % 41;  // text; CR LF makes 60 to 100
        for (std::size_t i = 0; i < length; i += 8) {
            std::uint64_t word = random.next();
            for (std::size_t k = 0; k < 8; ++k, word >>= 8)
                line[i + k] = printable[word & 0xff];
        }
        line[length] = '\r';
        line[length + 1] = '\n';
        first.put(line, length + 2);
        ++lines;
        if (every != 0 && lines % every == 0) {
            const std::size_t at = (shape >> 16) % length;
            const int shift = 1 + static_cast<int>((shape >> 40) % (printables - 1));
            line[at] = static_cast<char>(firstPrintable + (line[at] - firstPrintable + shift) % printables);
            ++differing;
        }
        second.put(line, length + 2);
        written += length + 2;
    }
    first.close();
    second.close();
    std::printf("%llu %llu %llu\n", static_cast<unsigned long long>(lines), static_cast<unsigned long long>(differing),
        static_cast<unsigned long long>(written));
    return 0;
}
