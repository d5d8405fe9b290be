// The link of the observation file's chain that writes the file compressed (-crx, -gz, both):
// Compact RINEX, gzip, or gzip of Compact RINEX, never the plain file on disk.
//
// The header is kept apart, in memory: the writer replaces it as a whole at the end of the run,
// whatever its final length, and no record ever has to move for it. The records go, as they come,
// through the Compact RINEX encoder and the gzip writer (its compression threads) into a
// temporary body file beside the output, created and unlinked at once, so that nothing is left
// of it on any end of the run. At the close the output gets the final header (after the compact
// file's two lines; with gzip as a member of its own) and then the body, copied: temporary space
// is the compressed size, memory the encoder's state, the gzip writer's blocks and the header.
//
// Positions are those of the plain file the writer sees: the header from 0, the records after
// it. The records cannot be read back.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "byte_sink.h"
#include "crx_encoder.h"
#include "gzip_writer.h"
#include "rinex_file_link.h"

struct ObsCompression {
    bool crx = false;
    bool gz = false;
    unsigned gzip_threads = 0;
    std::string crx_program;  // the compact file's CRINEX PROG / DATE
    std::string crx_date;
};

class CompressedObsLink final : public FrontLink {
  public:
    CompressedObsLink() = default;
    ~CompressedObsLink() override;
    CompressedObsLink(const CompressedObsLink&) = delete;
    CompressedObsLink& operator=(const CompressedObsLink&) = delete;

    // What the next file opened gets.
    void set(const ObsCompression& c) { want_ = c; }

    bool attach(FileLink* next, const char* name) override;
    void discard() override;

    bool header_apart() override { return true; }
    bool write(const char* data, std::size_t n) override;
    bool tell(off_t* pos) override;
    bool seek(off_t pos) override;
    bool seek_end(off_t* end) override;
    bool read(char* data, std::size_t n) override;
    bool has_error() override;
    bool close() override;

  private:
    // The body's bytes (compact, compressed or both) into the temporary body file.
    struct BodyFile final : ByteSink {
        std::FILE* fp = nullptr;
        bool write(const char* data, std::size_t n) override;
    };
    // The compact encoder's output after the header it copies: the header goes apart.
    struct AfterHeader final : ByteSink {
        ByteSink* next = nullptr;
        std::size_t skip = 0;
        bool write(const char* data, std::size_t n) override;
    };
    // Where a link's bytes go next.
    struct LinkSink final : ByteSink {
        FileLink* link = nullptr;
        bool write(const char* data, std::size_t n) override;
    };

    bool body(const char* data, std::size_t n);
    bool fail();
    bool assemble();

    ObsCompression want_;
    ObsCompression use_;
    FileLink* next_ = nullptr;
    bool open_ = false;
    bool failed_ = false;
    std::string header_;        // the header as last written
    bool header_done_ = false;  // the provisional header's END OF HEADER has been seen
    bool rewriting_ = false;    // writes since the seek to the first byte are the final header
    off_t pos_ = 0;             // position in the plain file
    off_t end_ = 0;             // length of the plain file
    BodyFile body_file_;
    AfterHeader after_header_;
    CrxEncoder encoder_;
    GzipWriter gzip_;
};
