// The output file below the record sink, as a chain of links. The record sink hands its blocks
// and every other file operation to the first link; each link does its part and hands on to the
// next; the last one is the file on disk. The link that compresses (Compact RINEX, gzip:
// rinex_compressed_link.h) goes before it, as would one that rotates the file per period, so that
// a new kind of output is a new link, not a branch through the writers or the sink.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

class FileLink {
  public:
    FileLink() = default;
    FileLink(const FileLink&) = delete;
    FileLink& operator=(const FileLink&) = delete;
    virtual ~FileLink() = default;

    // One block of the file in order; false when it was not taken whole. The writer thread calls
    // this while the main thread waits for no file operation; every other operation comes from
    // the main thread after the thread has written everything queued.
    virtual bool write(const char* data, std::size_t n) = 0;
    virtual bool tell(off_t* pos) = 0;
    virtual bool seek(off_t pos) = 0;
    virtual bool seek_end(off_t* end) = 0;
    virtual bool read(char* data, std::size_t n) = 0;
    // Whether the link or one below it has seen an error.
    virtual bool has_error() = 0;
    // Whether the file keeps its header apart from the records (a compressed file): the header
    // is then written whole at the first byte whatever its length, the records never move, and
    // they cannot be read back.
    virtual bool header_apart() { return false; }
    // Hands on what the link still holds and closes the links below; false on any failure.
    virtual bool close() = 0;
};

// A link before the plain one, given the next link (the file, open) and the file's name when the
// file is opened.
class FrontLink : public FileLink {
  public:
    // False when the link cannot start (the file is then not opened).
    virtual bool attach(FileLink* next, const char* name) = 0;
    // Gives the file up without writing anything more through the chain.
    virtual void discard() = 0;
};

// The last link: the file itself, written without a stream buffer in system writes of at most
// SYSTEM_WRITE_SIZE (rinex_write_block).
class PlainFileLink final : public FileLink {
  public:
    PlainFileLink() = default;
    ~PlainFileLink() override;
    PlainFileLink(const PlainFileLink&) = delete;
    PlainFileLink& operator=(const PlainFileLink&) = delete;

    // Creates (or replaces) the file, open for writing and reading back.
    bool open(const char* name);
    // Takes a stream already open (the writer thread's tests).
    void adopt(std::FILE* fp) { fp_ = fp; }
    bool is_open() const { return fp_ != nullptr; }
    // Closes without a word on errors (a file given up).
    void discard();

    bool write(const char* data, std::size_t n) override;
    bool tell(off_t* pos) override;
    bool seek(off_t pos) override;
    bool seek_end(off_t* end) override;
    bool read(char* data, std::size_t n) override;
    bool has_error() override;
    bool close() override;

  private:
    std::FILE* fp_ = nullptr;
};
