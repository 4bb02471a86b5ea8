// A set of byte values 0x00..0xFF, and the byte classes of the classic "C"
// locale that patterns may name. Nothing above 0x7F belongs to any class.
#ifndef RX_SYNTAX_BYTESET_H
#define RX_SYNTAX_BYTESET_H

#include <array>
#include <cstdint>
#include <string_view>

namespace rx {

class ByteSet {
public:
    constexpr ByteSet() = default;

    bool contains(unsigned char b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }
    void add(unsigned char b) { bits_[b >> 6] |= std::uint64_t{1} << (b & 63); }
    void addRange(unsigned char lo, unsigned char hi) {
        for (unsigned c = lo; c <= hi; ++c) add(static_cast<unsigned char>(c));
    }
    void addSet(const ByteSet& o) {
        for (int i = 0; i < 4; ++i) bits_[i] |= o.bits_[i];
    }
    void invert() {
        for (auto& w : bits_) w = ~w;
    }
    ByteSet inverted() const {
        ByteSet r = *this;
        r.invert();
        return r;
    }
    int count() const {
        int n = 0;
        for (auto w : bits_) n += __builtin_popcountll(w);
        return n;
    }
    bool empty() const { return (bits_[0] | bits_[1] | bits_[2] | bits_[3]) == 0; }
    bool full() const { return (bits_[0] & bits_[1] & bits_[2] & bits_[3]) == ~std::uint64_t{0}; }
    // The only member when count() == 1.
    unsigned char first() const {
        for (int i = 0; i < 4; ++i)
            if (bits_[i]) return static_cast<unsigned char>(i * 64 + __builtin_ctzll(bits_[i]));
        return 0;
    }
    bool operator==(const ByteSet&) const = default;
    const std::array<std::uint64_t, 4>& words() const { return bits_; }

private:
    std::array<std::uint64_t, 4> bits_{};
};

namespace classes {

// The classic-locale classes; `name` is matched after lowering its ASCII
// letters, as the bracket syntax [:name:] does. Returns false for an unknown
// name.
bool lookup(std::string_view name, ByteSet& out);

ByteSet digit();  // \d
ByteSet space();  // \s: HT LF VT FF CR and space
ByteSet word();   // \w, and the bytes \b counts as word bytes
ByteSet dot();    // `.`: every byte but LF and CR

constexpr bool isWord(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// The byte a collating-element name [.name.] stands for (the POSIX names of
// the 128 ASCII characters, and single letters), or -1.
int collatingElement(std::string_view name);

}  // namespace classes

}  // namespace rx

#endif
