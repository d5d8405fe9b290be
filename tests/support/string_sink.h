// The end of an output chain in the tests: the bytes a link writes on, kept as a string, or
// refused to see how a link takes a failing next one.
#pragma once

#include <cstddef>
#include <string>

#include "byte_sink.h"

namespace vtx_test {

struct StringSink : ByteSink {
    std::string text;
    bool refuse = false;  // every write fails
    bool write(const char* data, std::size_t n) override {
        if (refuse) {
            return false;
        }
        text.append(data, n);
        return true;
    }
};

}  // namespace vtx_test
