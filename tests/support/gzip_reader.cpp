/*
 * Decompresses gzip data held in memory, one inflate stream per member, and reports through *ok
 * whether the data was whole to its end.
 */
#include "gzip_reader.h"

#include <zlib.h>

#include <cstddef>
#include <utility>

namespace vtx_test {

std::vector<std::string> gunzip_members(const std::string& gz, bool* ok) {
    std::vector<std::string> members;
    *ok = false;
    std::size_t at = 0;
    std::vector<char> buf(std::size_t{1} << 16);
    while (at < gz.size()) {
        z_stream z{};
        // 15 asks for the largest window and the added 16 makes zlib accept gzip headers only, not
        // zlib ones.
        if (inflateInit2(&z, 15 + 16) != Z_OK) {
            return members;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data() + at));
        z.avail_in = static_cast<uInt>(gz.size() - at);
        std::string out;
        int ret = Z_OK;
        while (ret == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buf.data());
            z.avail_out = static_cast<uInt>(buf.size());
            ret = inflate(&z, Z_NO_FLUSH);
            out.append(buf.data(), buf.size() - z.avail_out);
        }
        // What inflate left unread begins the next member, so the position is counted back from
        // the end.
        at = gz.size() - z.avail_in;
        inflateEnd(&z);
        members.push_back(std::move(out));
        // A cut or damaged member is kept, but *ok stays false.
        if (ret != Z_STREAM_END) {
            return members;
        }
    }
    *ok = !members.empty();
    return members;
}

std::string gunzip(const std::string& gz, bool* ok) {
    std::string whole;
    for (const std::string& member : gunzip_members(gz, ok)) {
        whole += member;
    }
    return whole;
}

}  // namespace vtx_test
