#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cabinet/bridge/call.h"
#include "cabinet/bridge/json.h"
#include "encodings.h"
#include "file_errors.h"
#include "path_resolution.h"

namespace cabinet::files {

// "offset" and "length": below 1 means the start and the end of the file.
struct ReadRange {
  std::int64_t offset = 0;
  std::int64_t length = -1;
  bool whole() const { return offset < 1 && length < 1; }
};
ReadRange readRange(const bridge::Call& call);

// Bytes per read of readFileInChunks: for binary the next multiple of 3 above
// `chunkSize` (so every chunk but the last has no Base64 padding), for text
// `chunkSize` itself.
std::int64_t chunkSizeUsed(std::int64_t chunkSize, Encoding encoding);

// readFile: {"data": the content as Base64 or text}.
Outcome<bridge::Json> readFileContent(const ResolvedUrl& target, Encoding encoding,
                                      ReadRange range);

// readFileInChunks: sends {"data": chunk} for each chunk read, in file order;
// ends with the end result {"data": ""}.
using ChunkSender = std::function<void(bridge::Json chunk)>;
Outcome<bridge::Json> readFileChunks(const ResolvedUrl& target, Encoding encoding,
                                     std::int64_t chunkSize, ReadRange range,
                                     const ChunkSender& send);

// writeFile: replaces the file's content in place; {"uri": ...}.
Outcome<bridge::Json> writeFileContent(const ResolvedUrl& target, DataToWrite& data,
                                       bool recursive);

// appendFile: adds to the end of an existing file, or writes a new one.
Outcome<Done> appendFileContent(const ResolvedUrl& target, DataToWrite& data, bool recursive);

}  // namespace cabinet::files
