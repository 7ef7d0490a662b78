#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

// The batch size the send command hands to the send job; the versions the
// update check compares.
inline constexpr const char* SendBatchSize = "100";
inline constexpr const char* SoftVersion = "1";
inline constexpr const char* UpdaterVersion = "1";

// Names of the six lists every TSmsSend carries, in registration order.
inline constexpr const char* ListNumbers = "发送号码";
inline constexpr const char* ListContents = "内容列表";
inline constexpr const char* ListSettings = "内容设置";
inline constexpr const char* ListParams = "提交参数";
inline constexpr const char* ListResult = "处理结果";
inline constexpr const char* ListProgress = "处理状态";

// Keys of ListSettings, which the send command fills before the job starts.
inline constexpr const char* SettingContent = "发送内容";    // the text of a mass send
inline constexpr const char* SettingSmsType = "短信类型";    // the service's smstype
inline constexpr const char* SettingSendTime = "定时时间";   // empty: now
inline constexpr const char* SettingBatchSize = "分批数量";  // numbers per request of a mass send

// Keys of the counters the job keeps in ListProgress after each request; the
// window, the send records and the end report read them. An absent key reads
// as no count, so each is named here once.
inline constexpr const char* CounterRequests = "当前批次";  // requests made
inline constexpr const char* CounterSent = "已发数量";      // numbers sent so far
inline constexpr const char* CounterBatch = "本批数量";     // numbers in the last request
inline constexpr const char* CounterAccepted = "成功数量";  // numbers the service accepted
// Per cent of the numbers sent (mass), or the numbers sent (personalised).
inline constexpr const char* CounterProgress = "发送进度";

// Send modes: anything other than the mass mode runs one request per number.
inline constexpr const char* SendModeMass = "群发短信";
inline constexpr const char* SendModePersonal = "动态短信";

class TSmsSend;
// A notify event: called only when set, with the TSmsSend as sender.
using TSmsNotifyEvent = std::function<void(TSmsSend& sender)>;
// Hands out a copy of the settings list (proxy keys, LoginName, LoginPass);
// velqa::GSettings fits. Read at every page call and once when a job starts.
using SettingsSource = std::function<StringList()>;

// The gateway client. It carries the lists that describe and record one send
// job, a page method per service page and the send job itself.
//
// Text inside is UTF-8; the service speaks code page 936, converted at the wire.
// The service base address and the settings list (proxy keys, LoginName,
// LoginPass) are handed in, never read from a global, so each caller and each
// test decides which service it talks to.
//
// Threads: the send job runs on a worker. Another thread that reads or changes
// the lists while a job may run takes lockLists() first (the job takes it only
// briefly: to copy its inputs at the start and to write its results). The job
// works on copies of the numbers, texts and settings taken when it starts, so
// the send list may change while it runs.
class TSmsSend {
 public:
  // serviceAddress ends with "/" (page names are appended to it); without a
  // settings source the settings are empty (no proxy, no account).
  explicit TSmsSend(std::string serviceAddress = {}, SettingsSource settings = {});
  ~TSmsSend();
  TSmsSend(const TSmsSend&) = delete;
  TSmsSend& operator=(const TSmsSend&) = delete;

  std::string SendMode;
  TSmsNotifyEvent OnBatchDone;
  TSmsNotifyEvent OnFinished;
  TSmsNotifyEvent OnPrepareContent;
  // Once, when the job starts on its thread, before anything else (also when
  // there are no numbers): the caller's work that must be done before the
  // first request leaves. An error it raises ends the job with nothing sent.
  TSmsNotifyEvent OnStarting;

  const std::string& serviceAddress() const { return serviceAddress_; }
  void setServiceAddress(std::string address);
  StringList currentSettings() const;

  // The list registered under name (letter case of Latin letters ignored), or null.
  StringList* GetList(std::string_view name) const;
  // Registers list under name, taking ownership. A list already registered
  // under that name is freed; registering the same list again changes nothing.
  void SetList(std::string_view name, std::unique_ptr<StringList> list);
  // Appends number to the send list unless it is there already (ignoring case);
  // the index of the new line, or -1.
  long AddNumber(const std::string& number);
  // Registered names in registration order.
  std::vector<std::string> ListNames() const;

  // Held by another thread around any read or change of the lists while a job
  // may be running.
  std::unique_lock<std::mutex> lockLists() const { return std::unique_lock<std::mutex>(listMutex_); }
  // A copy of one list taken under the lock (empty when the name is unknown).
  StringList snapshot(std::string_view name) const;

  // Page methods: one form post each to serviceAddress() + the page's name.
  // Failures arrive as errcode/codetext in reply; nothing is raised. Each
  // page's name, fields and reply reading are its class's (LoginPage,
  // BalancePage, PasswordPage, InboxPage, WeatherPage).
  void Login(const StringList& params, StringList& reply) const;
  void QueryBalance(const StringList& params, StringList& reply) const;
  void ChangePassword(const StringList& params, StringList& reply) const;
  void ReceiveSms(const StringList& params, StringList& reply) const;
  void OrderWeather(const StringList& params, StringList& reply) const;

  // The send job over "发送号码" to "smssend.aspx". Raises nothing: an error of
  // a handler or of the job ends it, and OnFinished is still called (a handler
  // error in OnFinished itself is swallowed). Meant as a worker-thread body.
  // A second call while a job runs on this object returns at once, firing nothing.
  void Send();
  // Asks a running job to stop after its current request; the job then calls
  // OnFinished as usual. Cleared when the next job starts. An OnBatchDone
  // handler may ask too: no further request goes out.
  void requestStop() { stopRequested_ = true; }
  bool stopRequested() const { return stopRequested_; }
  bool isSending() const { return sending_; }
  // The numbers [first, last) of "发送号码" in the request that is out and
  // whose answer is not in "处理状态" yet, while there is one: read this
  // first and "处理状态" then, and no request is missed.
  struct NumberRange {
    std::size_t first = 0;
    std::size_t last = 0;
  };
  std::optional<NumberRange> requestInFlight() const;
  // Blocks until no job runs on this object (true), or the timeout passes.
  bool waitUntilIdle(std::chrono::milliseconds timeout) const;
  // The message of the error that ended the last job early, empty when it ran through.
  std::string lastJobError() const;

  // One exchange: encodes params, posts them to url and decodes the reply into
  // reply, or fills errcode/codetext there itself. settings supplies the proxy
  // keys ("IsProxy", "ProxyAddress", "ProxyPort", "ProxyName", "ProxyPass").
  static void Request(const std::string& url, const StringList& params, StringList& reply,
                      const StringList& settings);

 private:
  void post(std::string_view page, const StringList& params, StringList& reply) const;
  void runJob();
  void fire(const TSmsNotifyEvent& event);
  void setInFlight(std::optional<NumberRange> range);

  std::string serviceAddress_;
  SettingsSource settings_;
  std::vector<std::pair<std::string, std::unique_ptr<StringList>>> FLists;
  mutable std::mutex listMutex_;

  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> sending_{false};
  mutable std::mutex stateMutex_;
  mutable std::condition_variable idle_;
  std::string lastJobError_;
  std::optional<NumberRange> inFlight_;
};

}  // namespace velqa
