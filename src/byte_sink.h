// A link of an output file's chain: it takes the file's bytes in order, transforms them or
// writes them on, and tells whether that went well. A false result is final: the file is failed.
#pragma once

#include <cstddef>

class ByteSink {
  public:
    virtual bool write(const char* data, std::size_t n) = 0;

  protected:
    ByteSink() = default;
    ByteSink(const ByteSink&) = default;
    ByteSink& operator=(const ByteSink&) = default;
    ~ByteSink() = default;
};
