/*
 * Runs the gateway client: a set of owned, named lists that describe and record one send job, form
 * posts to the service's pages, and the send job itself. The page methods and the job all go
 * through Request, which encodes fields, posts them and fills a reply list. Send lets only one job
 * run per object, using stateMutex_. runJob copies its inputs under the list lock, then posts the
 * numbers either in batches or one at a time. After each request it publishes the result and
 * counters before firing OnBatchDone.
 */
#include "gateway/SmsSendUnit.h"

#include <charconv>

#include "gateway/BalancePage.h"
#include "gateway/FormCodec.h"
#include "gateway/HttpClient.h"
#include "gateway/InboxPage.h"
#include "gateway/LoginPage.h"
#include "gateway/PasswordPage.h"
#include "gateway/WeatherPage.h"
#include "platform/SettingKeys.h"

namespace velqa {

namespace {

// Numbers per mass request when ListSettings holds no usable batch size.
constexpr int kDefaultBatch = 50;

// A decimal integer, or fallback when the text is empty or not a number.
long long toInt(const std::string& text, long long fallback) {
  long long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts '-' but not '+', so a leading '+' is skipped first; "+5" gives 5, while "",
  // "+" and "5x" give fallback.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  return (ec != std::errc() || end != last || first == last) ? fallback : value;
}

// Joins numbers[first, last) with commas; with a, b, c and the range 0 to 2 it gives "a,b", and an
// empty range gives an empty string.
std::string joined(const StringList& numbers, std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out.push_back(',');
    out += numbers[i];
  }
  return out;
}

}  // namespace

TSmsSend::TSmsSend(std::string serviceAddress, SettingsSource settings)
    : serviceAddress_(std::move(serviceAddress)), settings_(std::move(settings)) {
  // Registers the six standard lists in a fixed order, which ListNames reports back.
  for (const char* name : {ListNumbers, ListContents, ListSettings, ListParams, ListResult, ListProgress})
    FLists.emplace_back(name, std::make_unique<StringList>());
}

TSmsSend::~TSmsSend() = default;

void TSmsSend::setServiceAddress(std::string address) { serviceAddress_ = std::move(address); }

StringList TSmsSend::currentSettings() const { return settings_ ? settings_() : StringList(); }

StringList* TSmsSend::GetList(std::string_view name) const {
  // A linear search; the first match wins, and SetList keeps each name registered once.
  for (const auto& [listName, list] : FLists)
    if (sameText(listName, name)) return list.get();
  return nullptr;
}

void TSmsSend::SetList(std::string_view name, std::unique_ptr<StringList> list) {
  for (auto& [listName, held] : FLists) {
    if (!sameText(listName, name)) continue;
    // When the incoming pointer is the one already held, assigning would delete the very object
    // being kept, so the incoming owner lets go instead.
    if (held == list)
      list.release();  // the same list again: it stays, owned once
    else
      held = std::move(list);
    return;
  }
  // An unknown name is appended, so it comes last in registration order.
  FLists.emplace_back(std::string(name), std::move(list));
}

long TSmsSend::AddNumber(const std::string& number) {
  auto lock = lockLists();
  StringList& numbers = *GetList(ListNumbers);
  // A duplicate leaves the list unchanged and yields -1; the lock covers both the check and the
  // add, so no other thread can slip the same number in between.
  if (numbers.indexOf(number) >= 0) return -1;
  numbers.add(number);
  return static_cast<long>(numbers.count() - 1);
}

std::vector<std::string> TSmsSend::ListNames() const {
  std::vector<std::string> names;
  for (const auto& entry : FLists) names.push_back(entry.first);
  return names;
}

StringList TSmsSend::snapshot(std::string_view name) const {
  // Copying under the lock gives a consistent list even while a job writes ListResult or
  // ListProgress.
  auto lock = lockLists();
  const StringList* list = GetList(name);
  return list ? *list : StringList();
}

void TSmsSend::Request(const std::string& url, const StringList& params, StringList& reply,
                       const StringList& settings) {
  try {
    StringList exchange;
    // Names and values are both converted to the wire form, and values are then also passed
    // through encodeValue.
    for (std::size_t i = 0; i < params.count(); ++i)
      exchange.add(formcodec::toWire(params.name(i)) + "=" +
                   formcodec::encodeValue(formcodec::toWire(params.valueFromIndex(i))));
    // The same list goes in as the request and comes back holding the reply, so after a failed
    // status it may still hold the request fields.
    const int status = HttpClient::PostForm(url, exchange, exchange, settings);
    if (status == 200) {
      formcodec::decodeReply(exchange.text(), reply);
      return;
    }
    // Any status other than 200 becomes the errcode. For -2 the exchange list's comma text becomes
    // the codetext; for any other status only the status number is named.
    reply.setValue(ReplyKey::ErrCode, std::to_string(status));
    // On another 2xx status the exchange list still holds the request, password
    // included: name the status instead.
    reply.setValue(ReplyKey::CodeText,
                   status == -2 ? exchange.commaText() : "HTTP status " + std::to_string(status));
  } catch (const std::exception& e) {
    // Errors raised while encoding or posting become errcode -1 with the error's text, so callers
    // see failures in one form.
    reply.setValue(ReplyKey::ErrCode, "-1");
    reply.setValue(ReplyKey::CodeText, e.what());
  } catch (...) {
    reply.setValue(ReplyKey::ErrCode, "-1");
    reply.setValue(ReplyKey::CodeText, "unknown error");
  }
}

void TSmsSend::post(std::string_view page, const StringList& params, StringList& reply) const {
  // Settings are read fresh at each page call, so proxy or account changes apply at once.
  Request(serviceAddress_ + std::string(page), params, reply, currentSettings());
}

void TSmsSend::Login(const StringList& params, StringList& reply) const {
  post(LoginPage::Name, params, reply);
}
void TSmsSend::QueryBalance(const StringList& params, StringList& reply) const {
  post(BalancePage::Name, params, reply);
}
void TSmsSend::ChangePassword(const StringList& params, StringList& reply) const {
  post(PasswordPage::Name, params, reply);
}
void TSmsSend::ReceiveSms(const StringList& params, StringList& reply) const {
  post(InboxPage::Name, params, reply);
}
void TSmsSend::OrderWeather(const StringList& params, StringList& reply) const {
  post(WeatherPage::Name, params, reply);
}

bool TSmsSend::waitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(stateMutex_);
  // wait_for with a predicate returns the predicate's value, so a job that ends right at the
  // timeout still reads as idle.
  return idle_.wait_for(lock, timeout, [this] { return !sending_; });
}

std::optional<TSmsSend::NumberRange> TSmsSend::requestInFlight() const {
  std::lock_guard lock(stateMutex_);
  return inFlight_;
}

std::string TSmsSend::lastJobError() const {
  std::lock_guard lock(stateMutex_);
  return lastJobError_;
}

void TSmsSend::setInFlight(std::optional<NumberRange> range) {
  std::lock_guard lock(stateMutex_);
  inFlight_ = range;
}

void TSmsSend::fire(const TSmsNotifyEvent& event) {
  if (event) event(*this);
}

void TSmsSend::Send() {
  {
    std::lock_guard lock(stateMutex_);
    // The check and the set share one lock, so two threads calling Send cannot both start a job.
    if (sending_) return;  // one job at a time per object
    sending_ = true;
    // A stop asked for before this point is forgotten when the new job starts.
    stopRequested_ = false;
    lastJobError_.clear();
  }
  bool finished = false;
  std::string error;
  try {
    runJob();
    // runJob fires OnFinished itself on a normal end; only a job that threw needs the call below.
    finished = true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  // A job cut short still reports its end, so the window never waits forever.
  if (!finished) {
    try {
      // An error here is swallowed so that the state below is still reset.
      fire(OnFinished);
    } catch (...) {
    }
  }
  // inFlight_ and sending_ are reset under the lock before the notify, so woken waitUntilIdle
  // callers see the finished state.
  std::lock_guard lock(stateMutex_);
  lastJobError_ = error;
  inFlight_.reset();
  sending_ = false;
  idle_.notify_all();
}

void TSmsSend::runJob() {
  // OnStarting runs before the inputs are copied, so list changes it makes are seen by this job;
  // if it throws, nothing is copied or sent.
  fire(OnStarting);
  const StringList settings = currentSettings();
  const std::string url = serviceAddress_ + "smssend.aspx";
  StringList numbers, job, params, result;
  long long requests = 0, posted = 0, accepted = 0;
  {
    auto lock = lockLists();
    // The job works on these copies, so later edits to the send list do not change this run.
    numbers = *GetList(ListNumbers);
    job = *GetList(ListSettings);
    result = *GetList(ListResult);
    const StringList& progress = *GetList(ListProgress);
    // Counters resume from ListProgress, so progress left there by an earlier job carries on from
    // where it stopped; absent or non-numeric counts start at zero.
    requests = toInt(progress.value(CounterRequests), 0);
    // A stale count below zero would index before the first number.
    posted = std::max<long long>(0, toInt(progress.value(CounterSent), 0));
    accepted = toInt(progress.value(CounterAccepted), 0);
  }
  // Below 1 the mass loop would never advance.
  long long batch = std::max<long long>(1, toInt(job.value(SettingBatchSize), kDefaultBatch));
  const auto count = static_cast<long long>(numbers.count());

  // The account, password, smstype and, when set, sendtime fields come first; the per-mode content
  // and phone fields are added below.
  params.add("account=" + settings.value(SettingKey::LoginName));
  params.add("password=" + settings.value(SettingKey::LoginPass));
  params.add("smstype=" + job.value(SettingSmsType));
  if (const std::string at = job.value(SettingSendTime); !at.empty()) params.add("sendtime=" + at);

  // Publishes the fields, sends them, and tells whether the service accepted them.
  const auto sendOne = [&](long long first, long long last) {
    {
      auto lock = lockLists();
      *GetList(ListParams) = params;
    }
    // A reply that carries no errcode or codetext must not pass for the
    // previous one, nor record that batch's text against this one.
    result.setValue(ReplyKey::ErrCode, "");
    result.setValue(ReplyKey::CodeText, "");
    // The range is set before the request leaves, so requestInFlight shows it for the whole
    // exchange.
    setInFlight(NumberRange{static_cast<std::size_t>(first), static_cast<std::size_t>(last)});
    Request(url, params, result, settings);
    // Only errcode "0" counts as accepted; an errcode left empty after the reset above does not.
    return result.value(ReplyKey::ErrCode) == "0";
  };
  // The request stays out until its counters are published: whoever reads
  // both never misses its numbers in between.
  const auto publish = [&](const std::vector<std::pair<const char*, std::string>>& progress) {
    {
      auto lock = lockLists();
      *GetList(ListResult) = result;
      StringList& state = *GetList(ListProgress);
      for (const auto& [key, value] : progress) state.setValue(key, value);
    }
    setInFlight(std::nullopt);
  };

  if (SendMode == SendModeMass) {
    params.add("content=" + job.value(SettingContent));
    // stopRequested_ is read before each request, so a stop asked for by an OnBatchDone handler
    // sends nothing more.
    while (posted < count && !stopRequested_) {
      const long long first = posted;
      // The last batch is cut to the numbers left: with 250 numbers and a batch of 100, the ranges
      // are [0,100), [100,200) and [200,250).
      const long long last = first + std::min(batch, count - first);
      // batch is narrowed to the real size, so CounterBatch and accepted count only the numbers
      // actually posted; for the tail above that is 50.
      batch = last - first;
      params.setValue("phone",
                      joined(numbers, static_cast<std::size_t>(first), static_cast<std::size_t>(last)));
      // posted moves on before the answer arrives, so a refused batch still counts as sent and is
      // not posted again by a resumed job.
      posted = last;
      const bool ok = sendOne(first, last);
      ++requests;
      if (ok) accepted += batch;
      // Progress is a whole per cent: 100, 200 and 250 of 250 give 40, 80 and 100. count is above
      // zero whenever this runs.
      publish({{CounterRequests, std::to_string(requests)},
               {CounterSent, std::to_string(posted)},
               {CounterBatch, std::to_string(batch)},
               {CounterAccepted, std::to_string(accepted)},
               {CounterProgress, std::to_string(posted * 100 / count)}});
      fire(OnBatchDone);
    }
  } else {
    // Fired before the texts are copied, so a handler can fill ListContents for this run.
    fire(OnPrepareContent);
    const StringList contents = snapshot(ListContents);
    while (posted < count && !stopRequested_) {
      const auto i = static_cast<std::size_t>(posted);
      // One request per number; contents[i] is the text for numbers[i].
      params.setValue("phone", numbers[i]);
      // A text missing for a number sends no content field, as an empty one does.
      params.setValue("content", i < contents.count() ? contents[i] : std::string());
      posted = static_cast<long long>(i) + 1;
      // posted - 1 and posted name the single number that is out, for example [4,5) for the fifth.
      if (sendOne(posted - 1, posted)) ++accepted;
      // This mode publishes no request count, and its progress is the plain number sent.
      publish({{CounterSent, std::to_string(posted)},
               {CounterBatch, "1"},
               {CounterAccepted, std::to_string(accepted)},
               {CounterProgress, std::to_string(posted)}});
      fire(OnBatchDone);
    }
  }
  // Reached both after a stop and after the last number.
  fire(OnFinished);
}

}  // namespace velqa
