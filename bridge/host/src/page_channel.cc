#include "page_channel.h"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "cabinet/base/fd_io.h"
#include "cabinet/base/main_thread.h"
#include "cabinet/base/object_ptr.h"
#include "cabinet/bridge/delivery_encoding.h"
#include "cabinet/bridge/log.h"

namespace cabinet::bridge {
namespace {

// The long strings go into a memfd with write(): the pages live in the
// kernel's cache, not in this process's memory, until the page has read them.
base::UniqueFd bodiesToMemfd(const std::vector<std::string>& bodies) {
  base::UniqueFd fd(memfd_create("cabinet-answer", MFD_CLOEXEC));
  if (!fd) return fd;
  for (const auto& body : bodies) {
    if (!base::writeAll(fd.get(), body).ok()) return base::UniqueFd();
  }
  return fd;
}

struct Acknowledgement {
  std::weak_ptr<PageChannel> channel;
  std::size_t bytes;
};

}  // namespace

PageChannel::PageChannel(WebKitWebView* view, Tuning tuning)
    : view_(view), tuning_(tuning), queue_(tuning.windowBytes) {}

PageChannel::~PageChannel() {
  // A service's thread can hold the last reference (a call it still answers):
  // the engine's objects are let go on the main thread all the same.
  std::vector<WebKitScriptMessageReply*> replies;
  for (auto& [id, pending] : replies_) replies.push_back(pending.reply);
  base::runOnMainThread([replies = std::move(replies), context = replyContext_] {
    for (auto* reply : replies) webkit_script_message_reply_unref(reply);
    if (context) g_object_unref(context);
  });
}

std::optional<std::uint64_t> PageChannel::beginCall(const std::string& realm,
                                                    std::uint64_t pageCallId,
                                                    WebKitScriptMessageReply* reply,
                                                    JSCContext* context) {
  base::checkMainThread("PageChannel::beginCall");
  const auto id = queue_.beginCall(realm, pageCallId);
  if (!id) return std::nullopt;
  // Replies are made in the context WebKit gave the messages; one made apart
  // with jsc_context_new() crashed the engine after a few thousand replies.
  if (replyContext_ == nullptr && context != nullptr)
    replyContext_ = JSC_CONTEXT(g_object_ref(context));
  if (reply != nullptr) replies_[*id] = PendingReply{webkit_script_message_reply_ref(reply), realm};
  return id;
}

void PageChannel::dropEndedReplies() {
  // Replies of an ended realm's calls would only reach a document that has gone.
  std::erase_if(replies_, [&](const auto& entry) {
    if (queue_.isLive(entry.second.realm)) return false;
    webkit_script_message_reply_unref(entry.second.reply);
    return true;
  });
}

void PageChannel::realmStarted(const std::string& realm, bool mainFrame, std::uint64_t frameId) {
  base::checkMainThread("PageChannel::realmStarted");
  queue_.realmStarted(realm, mainFrame, frameId);
  dropEndedReplies();
}

void PageChannel::pageGone() {
  realmStarted("", true, 0);
}

void PageChannel::detach() {
  base::checkMainThread("PageChannel::detach");
  queue_.close();
  dropEndedReplies();
  view_ = nullptr;
}

void PageChannel::deliver(std::uint64_t callId, Answer answer) {
  const bool final = !answer.keepAlive || answer.isError();
  auto target = queue_.answerTarget(callId, final);
  if (!target) return;  // answered already, or its page has gone
  enqueue(target->realm, answerItem(target->pageCallId, std::move(answer)), callId, final);
}

void PageChannel::sendEvent(std::string_view service, std::string_view event, Json payload) {
  std::string realm = queue_.mainRealm();
  if (realm.empty()) return;  // no page to hear it
  enqueue(realm, eventItem(service, event, std::move(payload)), 0, false);
}

void PageChannel::enqueue(const std::string& realm, Json item, std::uint64_t callId, bool final) {
  // The page's own number for the call, kept for a failure answer below.
  const Json pageCallId = item.contains("id") ? item["id"] : Json(0);
  EncodedDelivery encoded = encodeDelivery(std::move(item), tuning_.bodyThreshold);
  DeliveryQueue::Item out;
  out.realm = realm;
  out.callId = callId;
  out.final = final;
  if (!encoded.bodies.empty()) {
    out.strings = bodiesToMemfd(encoded.bodies);
    if (!out.strings) {
      logLine({"[Cabinet] could not pass an answer to the page:", g_strerror(errno)});
      if (callId == 0) return;
      // The call ends here: later answers find it gone.
      queue_.answerTarget(callId, true);
      Answer failure{BridgeError{"The answer could not be passed to the page.", std::nullopt,
                                 std::nullopt, std::nullopt},
                     false};
      encoded = encodeDelivery(answerItem(pageCallId.get<std::uint64_t>(), std::move(failure)),
                               kNoBodies);
      out.final = true;
    }
    for (const auto& body : encoded.bodies) out.lengths.push_back(body.size());
  }
  out.bytes = encoded.bytes();
  encoded.bodies.clear();
  encoded.bodies.shrink_to_fit();
  // Never wait on the main thread: it is the one that makes room.
  if (queue_.push(std::move(out), encoded.skeleton, !base::onMainThread()) ==
      DeliveryQueue::Push::QueuedFirst)
    scheduleDrain();
}

void PageChannel::scheduleDrain() {
  base::runOnMainThread([channel = shared_from_this()] { channel->drain(); });
}

void PageChannel::reply(std::uint64_t callId, const char* text) {
  auto pending = replies_.find(callId);
  if (pending == replies_.end()) return;
  auto value = glib::ObjectPtr<JSCValue>::adopt(jsc_value_new_string(replyContext_, text));
  webkit_script_message_reply_return_value(pending->second.reply, value.get());
  webkit_script_message_reply_unref(pending->second.reply);
  replies_.erase(pending);
}

void PageChannel::drain() {
  base::checkMainThread("PageChannel::drain");
  std::deque<DeliveryQueue::Item> items = queue_.takeAll();
  if (view_ == nullptr) return;

  std::vector<DeliveryQueue::Item> batch;
  std::string batchRealm;
  std::size_t repliedBytes = 0;
  for (auto& item : items) {
    const bool replyPending = item.final && replies_.contains(item.callId);
    if (replyPending && !item.strings && item.text.size() <= tuning_.replyLimit) {
      reply(item.callId, item.text.c_str());
      repliedBytes += item.bytes;
      continue;
    }
    // The answer goes the other way; the script message still gets its reply.
    if (replyPending) reply(item.callId, "");
    if (!batch.empty() && batchRealm != item.realm) sendBatch(batchRealm, batch);
    batchRealm = item.realm;
    batch.push_back(std::move(item));
  }
  if (!batch.empty()) sendBatch(batchRealm, batch);
  if (repliedBytes) queue_.release(repliedBytes);
}

void PageChannel::sendBatch(const std::string& realm, std::vector<DeliveryQueue::Item>& batch) {
  std::string texts = "[";
  GVariantBuilder lengths;
  g_variant_builder_init(&lengths, G_VARIANT_TYPE("aat"));
  auto fds = glib::ObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new());
  std::size_t bytes = 0;
  for (auto& item : batch) {
    if (texts.size() > 1) texts += ',';
    texts += item.text;
    g_variant_builder_open(&lengths, G_VARIANT_TYPE("at"));
    for (auto length : item.lengths) g_variant_builder_add(&lengths, "t", length);
    g_variant_builder_close(&lengths);
    // The list keeps its own duplicate; ours closes with the item.
    if (item.strings) g_unix_fd_list_append(fds.get(), item.strings.get(), nullptr);
    bytes += item.bytes;
  }
  texts += ']';
  batch.clear();
  GVariant* parameters =
      g_variant_new("(ss@aat)", realm.c_str(), texts.c_str(), g_variant_builder_end(&lengths));
  WebKitUserMessage* message =
      g_unix_fd_list_get_length(fds.get()) > 0
          ? webkit_user_message_new_with_fd_list("cabinet.deliver", parameters, fds.get())
          : webkit_user_message_new("cabinet.deliver", parameters);
  auto* ack = new Acknowledgement{weak_from_this(), bytes};
  webkit_web_view_send_message_to_page(
      view_, message, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Acknowledgement> ack(static_cast<Acknowledgement*>(data));
        auto answer = glib::ObjectPtr<WebKitUserMessage>::adopt(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        // Delivered, dropped or failed: either way the bytes are no longer ours.
        if (auto channel = ack->channel.lock()) channel->queue_.release(ack->bytes);
      },
      ack);
}

}  // namespace cabinet::bridge
