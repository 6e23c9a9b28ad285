#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "cabinet/bridge/service.h"
#include "cabinet/files/downloader.h"

namespace cabinet::files {

class StorageBackend;

// The "Filesystem" service: reads, writes, streams and manages files in the
// storage container's folders (Documents/, Library/, Library/Caches/,
// Library/NoCloud/, tmp/) for the page. Handlers run synchronously on the
// thread the bridge delivers calls on; only downloadFile answers later.
class FileService : public bridge::Service {
 public:
  static constexpr const char* kBridgeName = "Filesystem";
  static constexpr const char* kNativeId = "CabinetFileService";

  // `container` is the storage container. An empty path gives the service no
  // storage back end: its path-based calls then answer "service not ready".
  // Downloads without progress run on `downloads`, the game's engine.
  FileService(std::filesystem::path container, std::shared_ptr<DownloadEngine> downloads);
  ~FileService() override;

  // Creates the storage back end over the container, replacing any earlier one.
  void load() override;

  // The storage back end, loaded on first use; empty when there is none.
  std::shared_ptr<const StorageBackend> storageBackend();

 private:
  using Handler = void (FileService::*)(const bridge::CallPtr&);
  void add(std::string name, bridge::ReturnKind kind, Handler handler);

  void readFile(const bridge::CallPtr& call);
  void readFileInChunks(const bridge::CallPtr& call);
  void writeFile(const bridge::CallPtr& call);
  void appendFile(const bridge::CallPtr& call);
  void deleteFile(const bridge::CallPtr& call);
  void mkdir(const bridge::CallPtr& call);
  void rmdir(const bridge::CallPtr& call);
  void readdir(const bridge::CallPtr& call);
  void getUri(const bridge::CallPtr& call);
  void stat(const bridge::CallPtr& call);
  void rename(const bridge::CallPtr& call);
  void copy(const bridge::CallPtr& call);
  void grantPermissions(const bridge::CallPtr& call);
  void downloadFile(const bridge::CallPtr& call);

  const std::filesystem::path container_;
  Downloader downloader_;
  std::atomic<std::shared_ptr<const StorageBackend>> backend_;
};

}  // namespace cabinet::files
