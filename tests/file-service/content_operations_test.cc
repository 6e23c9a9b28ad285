/*
 * Tests reading, chunked reading, writing and appending against real files in the fixture's
 * documents folder. Most tests put a file, send a call with options built by one helper, and
 * compare the answer and then the disk. Reads cover ranges, encodings and the stream of answers
 * that ends with one final result or error. Writes cover parent folders, links, file modes and the
 * rule that a failed write leaves the old file whole, which is tested in a child process with a
 * file-size limit.
 */
#include "content_operations.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

#include "cabinet/files/base64.h"
#include "service_fixture.h"

namespace cabinet::files::testing {
namespace {

using files::base64Encode;
using ContentTest = ServiceTest;

// Builds the options for a path in the documents folder. Keys in extra are merged last, so they
// would replace a path or directory given here.
Json at(const char* path, Json extra = Json::object()) {
  Json options = {{"path", path}, {"directory", "DOCUMENTS"}};
  options.update(extra);
  return options;
}

struct RangeCase {
  const char* options;
  const char* bytes;
};

// A negative offset counts as 0, and a length of 0 means no limit, not an empty read. A length
// past the end is cut to the file, even at 2 to the power of 62, so it cannot be used as a buffer
// size unchecked. An offset at or past the end gives empty data, not an error. Values of the wrong
// type, such as 1.5 or a string, are ignored.
TEST_F(ContentTest, ReadFileRanges) {
  put(docs() / "digits.txt", "0123456789");
  const RangeCase cases[] = {
      {R"({})", "0123456789"},
      {R"({"offset": 2})", "23456789"},
      {R"({"length": 3})", "012"},
      {R"({"offset": 0, "length": 0})", "0123456789"},
      {R"({"offset": -5, "length": 4})", "0123"},
      {R"({"offset": 3, "length": 4})", "3456"},
      {R"({"length": 100})", "0123456789"},
      {R"({"length": 4611686018427387904})", "0123456789"},
      {R"({"offset": 10})", ""},
      {R"({"offset": 50, "length": 2})", ""},
      {R"({"offset": 1.5, "length": "2"})", "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Json options = at("digits.txt", Json::parse(c.options));
    EXPECT_EQ(result("readFile", options)["data"], base64Encode(c.bytes));
    // The same range is read again as text, since ranges count bytes in both forms.
    options["encoding"] = "utf8";
    EXPECT_EQ(result("readFile", options)["data"], c.bytes);
  }
}

// Empty data is valid in all the encodings, including utf16, where text otherwise comes in 2-byte
// units.
TEST_F(ContentTest, ReadEmptyFileInEveryEncoding) {
  put(docs() / "empty", "");
  for (const Json& extra : {Json::object(), Json{{"encoding", "utf8"}}, Json{{"encoding", "ascii"}},
                            Json{{"encoding", "utf16"}}}) {
    EXPECT_EQ(result("readFile", at("empty", extra))["data"], "") << extra.dump();
  }
}

TEST_F(ContentTest, ReadBigBinaryFileMatchesItsBase64) {
  std::string bytes(5 * 1024 * 1024 + 7, '\0');
  // The second term shifts the pattern every 977 bytes. Without it the content would repeat every
  // 256 bytes, and a block read from the wrong place could go unnoticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 977);
  put(docs() / "big.bin", bytes);
  EXPECT_EQ(result("readFile", at("big.bin"))["data"], base64Encode(bytes));
  // Starting at byte 1 moves the 3-byte groups, so the expected text is not a slice of the full
  // one. 4000000 leaves a remainder of 1 when divided by 3, so this text ends in padding, while
  // the whole file, a multiple of 3, has none.
  EXPECT_EQ(result("readFile", at("big.bin", {{"offset", 1}, {"length", 4000000}}))["data"],
            base64Encode(bytes.substr(1, 4000000)));
}

// Undecodable text has two messages. A read of the whole file names the path and the system's
// reason; a read with an offset or length says only that the data can't be decoded.
TEST_F(ContentTest, ReadFileFailures) {
  put(docs() / "e.txt", "\xc3\xa9t\xc3\xa9");
  put(docs() / "bad.txt", "ok \xff\xfe");
  fs::create_directory(docs() / "folder");
  const std::string bad = (docs() / "bad.txt").string();
  EXPECT_FILE_ERROR(
      call("readFile", at("missing.txt")), "OS-PLUG-FILE-0008",
      "'readFile' failed because file at '" + url(docs() / "missing.txt") + "' does not exist.");
  EXPECT_FILE_ERROR(call("readFile", at("folder")), "OS-PLUG-FILE-0013",
                    "'readFile' failed with: Couldn't read '" + (docs() / "folder").string() +
                        "': Is a directory.");
  // The first character takes two bytes, so a length of 1 cuts it in half.
  EXPECT_FILE_ERROR(call("readFile", at("e.txt", {{"encoding", "utf8"}, {"length", 1}})),
                    "OS-PLUG-FILE-0013",
                    "'readFile' failed with: Can't decode data using encoding .utf8.");
  EXPECT_EQ(result("readFile", at("e.txt", {{"encoding", "utf8"}}))["data"], "\xc3\xa9t\xc3\xa9");
  EXPECT_FILE_ERROR(call("readFile", at("bad.txt", {{"encoding", "utf8"}})), "OS-PLUG-FILE-0013",
                    "'readFile' failed with: Couldn't read '" + bad +
                        "' as utf8 text: Invalid or incomplete multibyte or wide character.");
  // Offset 1 starts on the second byte of that character, which is above 127.
  EXPECT_FILE_ERROR(call("readFile", at("e.txt", {{"encoding", "ascii"}, {"offset", 1}})),
                    "OS-PLUG-FILE-0013",
                    "'readFile' failed with: Can't decode data using encoding .ascii.");
  // Five bytes cannot be split into 2-byte units.
  EXPECT_FILE_ERROR(call("readFile", at("bad.txt", {{"encoding", "utf16"}, {"length", 5}})),
                    "OS-PLUG-FILE-0013",
                    "'readFile' failed with: Can't decode data using encoding .utf16.");
  // Names other than the three exact ones mean UTF-8.
  for (const char* name : {"ASCII", "UTF16", "utf-8", "latin1"}) {
    EXPECT_EQ(result("readFile", at("e.txt", {{"encoding", name}}))["data"], "\xc3\xa9t\xc3\xa9")
        << name;
  }
}

// The size used is (given / 3 + 1) * 3, with division that truncates toward zero. So 4 gives 6,
// but 3 also gives 6, since a multiple of 3 still moves up one group; -2 gives 3 and -3 gives 0.
// The largest value would overflow and stays as it is. Whole groups keep padding out of all but
// the last chunk, so the encoded chunks can be joined.
TEST(ChunkSize, BinaryRoundsUpToWholeGroups) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {1, 3},
      {2, 3},
      {3, 6},
      {4, 6},
      {5, 6},
      {1024, 1026},
      {1026, 1029},
      {0, 3},
      {-1, 3},
      {-2, 3},
      {-3, 0},
      {-4, 0},
      {-5, 0},
      {-6, -3},
      {-7, -3},
      {-8, -3},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
  };
  for (auto [given, used] : cases) {
    EXPECT_EQ(chunkSizeUsed(given, Encoding::Binary), used) << given;
    EXPECT_EQ(chunkSizeUsed(given, Encoding::Utf8), given) << given;
  }
}

// The final answer is not listed in chunks. A null error means the stream ends with the empty end
// result.
struct ChunkCase {
  const char* content;
  const char* options;
  std::vector<std::string> chunks;  // as answered
  const char* error;                // message of the final error, or nullptr for the end result
};

TEST_F(ContentTest, ReadFileInChunks) {
  // The letters repeat every 26 characters, so offset 98 falls on the 21st letter and the last two
  // bytes are uv.
  const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }();
  // Binary sizes are rounded first: 3 becomes 6 and yields pieces of 6, 6 and 2 bytes, while -3
  // becomes 0 and yields no chunk at all. Text sizes are used as given, so 0 also yields none.
  // Text is cut by bytes, so with size 1 the two-byte letter after a is split; the chunk already
  // sent stands and the error comes last.
  const ChunkCase cases[] = {
      {"abcdefghijklmn",
       R"({"chunkSize": 3})",
       {base64Encode("abcdef"), base64Encode("ghijkl"), base64Encode("mn")},
       nullptr},
      {"abcdefg",
       R"({"chunkSize": 0})",
       {base64Encode("abc"), base64Encode("def"), base64Encode("g")},
       nullptr},
      {"abcdefg", R"({"chunkSize": -3})", {}, nullptr},
      {"abcdefg", R"({"chunkSize": 0, "encoding": "utf8"})", {}, nullptr},
      {"abcdefg", R"({"chunkSize": 1099511627776, "encoding": "utf8"})", {"abcdefg"}, nullptr},
      {hundred.c_str(),
       R"({"chunkSize": 4, "length": 10, "encoding": "utf8"})",
       {"abcd", "efgh", "ij"},
       nullptr},
      {hundred.c_str(), R"({"chunkSize": 4, "offset": 98, "encoding": "utf8"})", {"uv"}, nullptr},
      {hundred.c_str(), R"({"chunkSize": 4, "offset": 98})", {base64Encode("uv")}, nullptr},
      {hundred.c_str(), R"({"chunkSize": 4, "offset": 200})", {}, nullptr},
      {"", R"({"chunkSize": 4})", {}, nullptr},
      {"a\xc3\xa9",
       R"({"chunkSize": 1, "encoding": "utf8"})",
       {"a"},
       "'readFileInChunks' failed with: Can't encode data using encoding .utf8."},
      {"ab\xc3\xa9",
       R"({"chunkSize": 2, "encoding": "ascii"})",
       {"ab"},
       "'readFileInChunks' failed with: Can't encode data using encoding .ascii."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " on \"" + c.content + "\"");
    put(docs() / "chunks", c.content);
    auto answers = callAll("readFileInChunks", at("chunks", Json::parse(c.options)));
    // One more answer than chunks is expected, for the end result or the error. The assertion also
    // guards the indexing below.
    ASSERT_EQ(answers.size(), c.chunks.size() + 1);
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      ASSERT_TRUE(answers[i].result());
      // A chunk must keep the call open, and only the last answer may close it; otherwise the
      // caller would stop listening early or wait for more.
      EXPECT_TRUE(answers[i].keepAlive);
      EXPECT_EQ((*answers[i].result())["data"], c.chunks[i]);
    }
    const Answer& last = answers.back();
    EXPECT_FALSE(last.keepAlive);
    if (c.error) {
      EXPECT_FILE_ERROR(last, "OS-PLUG-FILE-0013", c.error);
    } else {
      ASSERT_TRUE(last.result());
      EXPECT_EQ(*last.result(), Json({{"data", ""}}));
    }
  }
}

TEST_F(ContentTest, BinaryChunksJoinToTheFilesBase64) {
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  put(docs() / "b.bin", bytes);
  std::string joined;
  auto answers = callAll("readFileInChunks", at("b.bin", {{"chunkSize", 1000}}));
  // The end result carries an empty string, so it can be joined like the chunks.
  for (const auto& answer : answers) joined += (*answer.result())["data"].get<std::string>();
  EXPECT_EQ(joined, base64Encode(bytes));
  // The size 1000 is rounded up to 1002. That makes 99 full chunks and one of 802 bytes, and the
  // end result brings the count to 101.
  EXPECT_EQ(answers.size(), 100000 / 1002 + 2);
}

// A missing file is reported in a single answer, with no chunk or end result beside it.
TEST_F(ContentTest, ReadFileInChunksOfMissingFile) {
  auto answers = callAll("readFileInChunks", at("nope.bin", {{"chunkSize", 4}}));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FILE_ERROR(answers[0], "OS-PLUG-FILE-0008",
                    "'readFileInChunks' failed because file at '" + url(docs() / "nope.bin") +
                        "' does not exist.");
}

// The shorter text must replace the longer one completely, with no tail of the old content. The
// same data string is then written as text and as base64: with an encoding it lands as the four
// characters Zm9v, without one as foo.
TEST_F(ContentTest, WriteFile) {
  put(docs() / "long.txt", "a much longer old content");
  Json r = result("writeFile", at("long.txt", {{"data", "new"}, {"encoding", "utf8"}}));
  EXPECT_EQ(r, Json({{"uri", url(docs() / "long.txt")}}));
  EXPECT_EQ(contents(docs() / "long.txt"), "new");

  result("writeFile", at("b64.txt", {{"data", "Zm9v"}, {"encoding", "utf8"}}));
  EXPECT_EQ(contents(docs() / "b64.txt"), "Zm9v");
  result("writeFile", at("bin", {{"data", "Zm9v"}}));
  EXPECT_EQ(contents(docs() / "bin"), "foo");
  result("writeFile", at("url.bin", {{"data", "data:application/octet-stream;base64,AP8="}}));
  // The explicit length is needed because the first byte is zero, which would end a plain C
  // string.
  EXPECT_EQ(contents(docs() / "url.bin"), std::string("\0\xff", 2));
  result("writeFile", at("empty.bin", {{"data", ""}}));
  EXPECT_EQ(contents(docs() / "empty.bin"), "");
}

// A name without an extension gets a trailing slash in its URI, yet a regular file is made on
// disk. The same path without the slash reads it back.
TEST_F(ContentTest, WriteToAPathWithoutExtensionMakesAFile) {
  EXPECT_EQ(result("writeFile", at("save", {{"data", "1"}, {"encoding", "utf8"}}))["uri"],
            url(docs() / "save") + "/");
  EXPECT_TRUE(fs::is_regular_file(docs() / "save"));
  result("writeFile",
         at("profile/data", {{"data", "2"}, {"encoding", "utf8"}, {"recursive", true}}));
  EXPECT_EQ(contents(docs() / "profile" / "data"), "2");
  EXPECT_EQ(result("readFile", at("profile/data", {{"encoding", "utf8"}}))["data"], "2");
}

// A missing parent has its own code, 0011, and recursive cures it. A parent that is a file gives
// 0013, with or without recursive, since no folder can be made below it.
TEST_F(ContentTest, WriteFileParentRules) {
  const Json data = {{"data", "x"}, {"encoding", "utf8"}};
  Json options = at("a/b/c.txt", data);
  EXPECT_FILE_ERROR(call("writeFile", options), "OS-PLUG-FILE-0011",
                    "Missing parent directory - possibly recursive=false was passed or parent "
                    "directory creation failed.");
  // The refused call must not leave part of the parent chain behind.
  EXPECT_FALSE(fs::exists(docs() / "a"));
  options["recursive"] = true;
  EXPECT_EQ(result("writeFile", options)["uri"], url(docs() / "a/b/c.txt"));
  EXPECT_EQ(contents(docs() / "a/b/c.txt"), "x");

  put(docs() / "file", "f");
  EXPECT_FILE_CODE(call("writeFile", at("file/x.txt", data)), "OS-PLUG-FILE-0013");
  Json below = at("file/sub/x.txt", data);
  below["recursive"] = true;
  EXPECT_FILE_CODE(call("writeFile", below), "OS-PLUG-FILE-0013");
  fs::create_directory(docs() / "dir");
  EXPECT_FILE_ERROR(call("writeFile", at("dir", data)), "OS-PLUG-FILE-0013",
                    "'writeFile' failed with: Couldn't open '" + (docs() / "dir").string() +
                        "' for writing: Is a directory.");
}

// The text is checked before the file is touched, so both calls leave kept.txt as it was. The
// messages differ: appending to an existing file reports a decoding failure, while appending to a
// missing one reports that it couldn't write, as writeFile does.
TEST_F(ContentTest, AsciiRefusesCharactersAbove127) {
  put(docs() / "kept.txt", "kept");
  const Json ascii = {{"data", "caf\xc3\xa9"}, {"encoding", "ascii"}};
  EXPECT_FILE_ERROR(call("writeFile", at("kept.txt", ascii)), "OS-PLUG-FILE-0013",
                    "'writeFile' failed with: Couldn't write '" + (docs() / "kept.txt").string() +
                        "' as ascii text: Invalid or incomplete multibyte or wide character.");
  EXPECT_EQ(contents(docs() / "kept.txt"), "kept");
  EXPECT_FILE_ERROR(call("appendFile", at("kept.txt", ascii)), "OS-PLUG-FILE-0013",
                    "'appendFile' failed with: Can't decode data using encoding .ascii.");
  EXPECT_EQ(contents(docs() / "kept.txt"), "kept");
  Answer missing = call("appendFile", at("new.txt", ascii));
  EXPECT_FILE_CODE(missing, "OS-PLUG-FILE-0013");
  EXPECT_EQ(missing.error()->message.rfind("'appendFile' failed with: Couldn't write '", 0), 0u);
}

// Sorted because directory_iterator promises no order. Hidden names are included, so a leftover
// temporary shows up whatever it is called.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The write has to fail after it has begun, which shows whether new content goes into the old file
// directly. The parent checks the folder afterwards, since both processes see the same disk.
TEST_F(ContentTest, WriteFailingPartWayKeepsTheOldFile) {
  put(docs() / "save.bin", "the previous save");
  const Json options = at("save.bin", {{"data", base64Encode(std::string(256 * 1024, 's'))}});
  // A file-size limit makes the write fail part-way; only a child carries it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The signal for passing the limit is ignored above; by default it would kill the child,
    // whereas now the write itself returns the error.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. At 64 KiB it lies well below the 256 KiB to be written.
    limit.rlim_cur = 64 * 1024;
    // _exit leaves without running destructors or exit handlers, so the child does not tear down
    // the fixture the parent still uses.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    const Answer answer = call("writeFile", options);
    // The child's verdict travels in its exit status, because a gtest failure recorded in its
    // memory would not reach the parent.
    const bool asExpected = answer.isError() && answer.error()->code == "OS-PLUG-FILE-0013" &&
                            answer.error()->message == "'writeFile' failed with: Couldn't write '" +
                                                           (docs() / "save.bin").string() +
                                                           "': File too large.";
    ::_exit(asExpected ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended normally and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another answer, 3: no limit";
  const std::string kept = contents(docs() / "save.bin");
  EXPECT_EQ(kept.size(), 17u);
  // Cutting the text to 32 characters keeps a failure message short if the large new content did
  // land in the file; the size check above covers the rest.
  EXPECT_EQ(kept.substr(0, 32), "the previous save");
  EXPECT_EQ(namesIn(docs()), std::vector<std::string>{"save.bin"}) << "a temporary was left";

  // Without the limit the same write replaces the file whole.
  result("writeFile", options);
  EXPECT_EQ(fs::file_size(docs() / "save.bin"), 256u * 1024);
  EXPECT_EQ(namesIn(docs()), std::vector<std::string>{"save.bin"});
}

// A replaced file must keep its own mode, 0640 here, rather than take that of a newly created one.
TEST_F(ContentTest, WriteFileKeepsTheOldModeAndGivesANewOneTheUsual) {
  const Json data = {{"data", "new"}, {"encoding", "utf8"}};
  put(docs() / "shared.txt", "old");
  fs::permissions(docs() / "shared.txt", fs::perms(0640));
  result("writeFile", at("shared.txt", data));
  EXPECT_EQ(contents(docs() / "shared.txt"), "new");
  EXPECT_EQ(fs::status(docs() / "shared.txt").permissions(), fs::perms(0640));

  // The mask belongs to the whole process, so it is set to a known value and put back after the
  // call. A new file's usual 0666 without the bits in 022 gives 0644.
  const mode_t mask = ::umask(022);
  result("writeFile", at("fresh.txt", data));
  ::umask(mask);
  EXPECT_EQ(fs::status(docs() / "fresh.txt").permissions(), fs::perms(0644));
}

// The write follows chain.txt to link.txt to real.txt and changes only the last. Replacing the
// named path itself would turn a link into a regular file and leave real.txt old. A link whose
// target is missing creates that target.
TEST_F(ContentTest, WriteFileThroughALinkWritesTheFileItPointsTo) {
  const Json data = {{"data", "new"}, {"encoding", "utf8"}};
  put(docs() / "real.txt", "old");
  fs::create_symlink("real.txt", docs() / "link.txt");
  fs::create_symlink("link.txt", docs() / "chain.txt");
  fs::create_symlink("later.txt", docs() / "dangling.txt");
  result("writeFile", at("chain.txt", data));
  EXPECT_TRUE(fs::is_symlink(docs() / "link.txt"));
  EXPECT_TRUE(fs::is_symlink(docs() / "chain.txt"));
  EXPECT_EQ(contents(docs() / "real.txt"), "new");
  result("writeFile", at("dangling.txt", data));
  EXPECT_TRUE(fs::is_symlink(docs() / "dangling.txt"));
  EXPECT_EQ(contents(docs() / "later.txt"), "new");
  // The full listing also shows that no temporary stayed behind.
  EXPECT_EQ(namesIn(docs()), (std::vector<std::string>{"chain.txt", "dangling.txt", "later.txt",
                                                       "link.txt", "real.txt"}));
}

// Appending creates a missing file and answers with nothing, unlike writeFile, which returns a
// URI. The second call sends base64 for two and a line break, so text and binary appends can be
// mixed in one file. A missing parent follows the same rule as in writeFile.
TEST_F(ContentTest, AppendFile) {
  Answer created = call("appendFile", at("log.txt", {{"data", "one\n"}, {"encoding", "utf8"}}));
  EXPECT_TRUE(created.isEmpty());
  EXPECT_FALSE(created.keepAlive);
  Answer appended = call("appendFile", at("log.txt", {{"data", "dHdvCg=="}, {"recursive", true}}));
  EXPECT_TRUE(appended.isEmpty());
  EXPECT_EQ(contents(docs() / "log.txt"), "one\ntwo\n");

  EXPECT_FILE_CODE(call("appendFile", at("no/log.txt", {{"data", "x"}, {"encoding", "utf8"}})),
                   "OS-PLUG-FILE-0011");
  EXPECT_TRUE(call("appendFile",
                   at("no/log.txt", {{"data", "x"}, {"encoding", "utf8"}, {"recursive", true}}))
                  .isEmpty());
  fs::create_directory(docs() / "dir");
  // A folder as the target fails when it is opened, and the message says appending where writeFile
  // says writing.
  EXPECT_FILE_ERROR(call("appendFile", at("dir", {{"data", "x"}, {"encoding", "utf8"}})),
                    "OS-PLUG-FILE-0013",
                    "'appendFile' failed with: Couldn't open '" + (docs() / "dir").string() +
                        "' for appending: Is a directory.");
}

}  // namespace
}  // namespace cabinet::files::testing
