// The system's tables of the code pages through iconv, for codepage_tablegen.cpp, which writes
// them into the Linux programs when they are built.
#include "codepage.h"

#include <iconv.h>
#include <string>

namespace {

// An iconv conversion descriptor, closed when it goes out of scope.
class Converter {
  public:
    Converter(const char* to, const std::string& from) : cd_(::iconv_open(to, from.c_str())) {}
    ~Converter() {
        if (IsOpen()) {
            ::iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The character of one byte, 0 where iconv calls the byte invalid. Each byte is converted
    // alone and flushed, so that a code page that combines characters (1255, 1258) gives each
    // byte's own.
    char32_t CharOf(unsigned byte) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        char32_t out[4] = {};
        char* inAt = &in;
        std::size_t inLeft = 1;
        char* outAt = reinterpret_cast<char*>(out);
        std::size_t outLeft = sizeof out;
        if (::iconv(cd_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
            ::iconv(cd_, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
            sizeof out - outLeft != sizeof(char32_t)) {
            return 0;
        }
        return out[0];
    }

  private:
    iconv_t cd_;
};

} // namespace

bool SystemTable(unsigned number, std::array<char32_t, 256>& chars) {
    Converter converter("UTF-32LE", "CP" + std::to_string(number));
    if (!converter.IsOpen()) {
        return false;
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        chars[byte] = converter.CharOf(byte);
    }
    return true;
}
