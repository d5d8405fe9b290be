// The gzip output link, with each deflate engine of the build: what it writes is gzip data that
// zlib's inflate (as gzip -d) turns back into exactly the bytes given, member after member; the
// bytes do not depend on the number of worker threads or on the pieces the input came in; a
// failing next link fails it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "gzip_reader.h"
#include "gzip_writer.h"
#include "run_support.h"
#include "string_sink.h"

namespace vtx_test {
namespace {

// Compressible text of the given size: observation-file-like lines.
std::string text_of_size(std::size_t n) {
    std::string s;
    unsigned x = 12345;
    while (s.size() < n) {
        x = x * 1103515245U + 12345U;
        s += "G" + std::to_string(x % 32) + "  " + std::to_string(20000000 + x % 5000000) +
             ".123   " + std::to_string(x % 100000) + "\n";
    }
    s.resize(n);
    return s;
}

// The engines of this build, zlib first.
std::vector<GzipEngine> engines() {
    std::vector<GzipEngine> e = {GzipEngine::ZLIB};
    if (gzip_engine_available(GzipEngine::LIBDEFLATE)) {
        e.push_back(GzipEngine::LIBDEFLATE);
    }
    return e;
}

const char* engine_name(GzipEngine e) {
    return e == GzipEngine::ZLIB ? "zlib" : "libdeflate";
}

std::string joined(const std::vector<std::string>& members, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to && i < members.size(); ++i) {
        s += members[i];
    }
    return s;
}

struct Compressed {
    bool ok = false;
    std::string gz;
};

// Writes the parts in pieces of `piece` bytes, ending a member after each part but the last.
Compressed compress(const std::vector<std::string>& parts, unsigned threads, GzipEngine engine,
                    std::size_t piece = 4096, int level = GZIP_ENGINE_LEVEL) {
    GzipWriter g;
    StringSink sink;
    Compressed c;
    c.ok = g.begin(&sink, level, threads, engine) && g.engine() == engine;
    for (std::size_t p = 0; p < parts.size() && c.ok; ++p) {
        const std::string& part = parts[p];
        for (std::size_t at = 0; at < part.size() && c.ok; at += piece) {
            c.ok = g.write(part.data() + at, std::min(piece, part.size() - at));
        }
        if (p + 1 < parts.size()) {
            c.ok = c.ok && g.end_member();
        }
    }
    c.ok = g.finish() && c.ok;
    c.gz = sink.text;
    return c;
}

TEST(GzipWriterTest, DecompressesToTheBytesGivenWhateverTheThreads) {
    const std::vector<std::size_t> sizes = {0,
                                            1,
                                            GZIP_BLOCK_SIZE - 1,
                                            GZIP_BLOCK_SIZE,
                                            GZIP_BLOCK_SIZE + 1,
                                            7 * GZIP_BLOCK_SIZE / 2,
                                            20 * GZIP_BLOCK_SIZE + 17};
    for (const GzipEngine engine : engines()) {
        SCOPED_TRACE(engine_name(engine));
        for (const std::size_t size : sizes) {
            SCOPED_TRACE(size);
            const std::string text = text_of_size(size);
            const Compressed one = compress({text}, 0, engine);
            ASSERT_TRUE(one.ok);
            bool ok = false;
            const std::vector<std::string> members = gunzip_members(one.gz, &ok);
            ASSERT_TRUE(ok);
            EXPECT_TRUE(joined(members, 0, members.size()) == text);
            if (engine == GzipEngine::ZLIB) {
                EXPECT_EQ(members.size(), 1U);
            } else {  // a member per block
                EXPECT_EQ(members.size(),
                          std::max<std::size_t>(1, (size + GZIP_BLOCK_SIZE - 1) / GZIP_BLOCK_SIZE));
            }
            // The gzip header: magic, deflate, no name, no time.
            ASSERT_GE(one.gz.size(), 18U);
            EXPECT_EQ(one.gz.substr(0, 8), std::string("\x1f\x8b\x08\0\0\0\0\0", 8));
            for (const unsigned threads : {1U, 3U, 8U}) {
                SCOPED_TRACE(threads);
                const Compressed many =
                    compress({text}, threads, engine, size % 3 == 0 ? 100000 : 333);
                ASSERT_TRUE(many.ok);
                EXPECT_TRUE(many.gz == one.gz) << "the bytes depend on the thread count";
            }
        }
    }
}

// Blocks compressed apart cost little: within 1% of one zlib deflate stream at gzip -6.
TEST(GzipWriterTest, CompressesAsWellAsOneStream) {
    const std::string text = read_file(std::string(VTX_SOURCE_DIR) + "/examples/example.dat") +
                             text_of_size(3 * GZIP_BLOCK_SIZE);
    uLongf bound = compressBound(static_cast<uLong>(text.size()));
    std::string whole(bound, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &bound,
                        reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), GZIP_ZLIB_LEVEL),
              Z_OK);
    for (const GzipEngine engine : engines()) {
        SCOPED_TRACE(engine_name(engine));
        const Compressed c = compress({text}, 2, engine);
        ASSERT_TRUE(c.ok);
        // zlib's wrapper is 6 bytes, gzip's 18 (a member per block with libdeflate).
        const std::size_t wrappers = engine == GzipEngine::ZLIB ? 12 : 12 + 3 * 18;
        EXPECT_LT(static_cast<double>(c.gz.size()), 1.01 * static_cast<double>(bound + wrappers));
    }
}

// Members follow one another; an empty member is a valid one; gzip -d reads them as one stream.
// With zlib a member is one gzip member; with libdeflate its blocks' members, none across the
// member's end.
TEST(GzipWriterTest, MembersEndWhereAsked) {
    const std::string body = text_of_size(2 * GZIP_BLOCK_SIZE + 5);
    const std::string head = text_of_size(3000);
    for (const GzipEngine engine : engines()) {
        SCOPED_TRACE(engine_name(engine));
        const std::size_t body_members = engine == GzipEngine::ZLIB ? 1 : 3;
        for (const unsigned threads : {0U, 4U}) {
            SCOPED_TRACE(threads);
            const Compressed c = compress({body, "", head}, threads, engine);
            ASSERT_TRUE(c.ok);
            bool ok = false;
            const std::vector<std::string> members = gunzip_members(c.gz, &ok);
            ASSERT_TRUE(ok);
            ASSERT_EQ(members.size(), body_members + 2);
            EXPECT_TRUE(joined(members, 0, body_members) == body);
            EXPECT_EQ(members[body_members], "");
            EXPECT_TRUE(members[body_members + 1] == head);
        }
        // finish right after end_member adds no empty member.
        GzipWriter g;
        StringSink sink;
        ASSERT_TRUE(g.begin(&sink, GZIP_ENGINE_LEVEL, 0, engine));
        ASSERT_TRUE(g.write(head.data(), head.size()));
        ASSERT_TRUE(g.end_member());
        ASSERT_TRUE(g.finish());
        bool ok = false;
        EXPECT_EQ(gunzip_members(sink.text, &ok).size(), 1U);
        EXPECT_TRUE(ok);
    }
}

// An engine the build lacks gives way to the default one.
TEST(GzipWriterTest, MissingEngineFallsBackToTheDefault) {
    EXPECT_TRUE(gzip_engine_available(GzipEngine::ZLIB));
    EXPECT_TRUE(gzip_engine_available(gzip_default_engine()));
    GzipWriter g;
    StringSink sink;
    ASSERT_TRUE(g.begin(&sink, GZIP_ENGINE_LEVEL, 0, GzipEngine::LIBDEFLATE));
    EXPECT_EQ(g.engine(), gzip_engine_available(GzipEngine::LIBDEFLATE) ? GzipEngine::LIBDEFLATE
                                                                        : GzipEngine::ZLIB);
    EXPECT_TRUE(g.finish());
}

TEST(GzipWriterTest, FailingNextLinkFailsTheWriter) {
    const std::string text = text_of_size(5 * GZIP_BLOCK_SIZE);
    for (const GzipEngine engine : engines()) {
        for (const unsigned threads : {0U, 2U}) {
            SCOPED_TRACE(threads);
            GzipWriter g;
            StringSink sink;
            sink.refuse = true;
            ASSERT_TRUE(g.begin(&sink, GZIP_ENGINE_LEVEL, threads, engine));
            bool ok = true;
            for (std::size_t at = 0; at < text.size() && ok; at += 10000) {
                ok = g.write(text.data() + at, std::min<std::size_t>(10000, text.size() - at));
            }
            EXPECT_FALSE(g.finish());
            EXPECT_TRUE(g.failed());
            // Once failed, it takes nothing more.
            EXPECT_FALSE(g.write("x", 1));
        }
    }
}

}  // namespace
}  // namespace vtx_test
