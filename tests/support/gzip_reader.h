// Reading gzip data in the tests through zlib's inflate, as gzip -d reads it: members one after
// another, each a complete deflate stream with its header and trailer.
#pragma once

#include <string>
#include <vector>

namespace vtx_test {

// Every member of a gzip stream, each decompressed. *ok is true when gz is valid gzip data of one
// or more members to its end. On a fault the members before it are given and then the one at
// fault with what inflate gave of it before the fault (of a cut stream, what it still holds).
std::vector<std::string> gunzip_members(const std::string& gz, bool* ok);

// The members of gunzip_members joined: the whole as gzip -d gives it, or on a fault as far as
// it reaches.
std::string gunzip(const std::string& gz, bool* ok);

}  // namespace vtx_test
