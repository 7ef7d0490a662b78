/*
 * Moves whole files and small replies over HTTP, each call on a fresh libcurl easy handle. A
 * public call sets its own request options, then transfer() fills a Sink, configure() adds the
 * common options and points the callbacks at it, and perform() runs the handle and maps the
 * outcome to a Result. onBody caps and routes the body, onHeader counts header bytes, and
 * onProgress reports, cancels and checks the pace. A handler's exception waits in the Sink until
 * libcurl returns.
 */
#include "gateway/HttpFileTransfer.h"

#include <curl/curl.h>
#include <algorithm>

#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include "gateway/FormCodec.h"
#include "gateway/HttpClient.h"
#include "gateway/NetworkFailure.h"
#include "gateway/TransferPace.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Cp936.h"

namespace velqa {

namespace {

// Past this many redirects libcurl fails the transfer, which perform reports through
// NetworkFailure.
constexpr long kMaxRedirects = 15;
constexpr long kTransferBuffer = 512 * 1024;

// Frees the handle on every return and exception path.
struct HandleDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

// Where the reply's bytes go: memory or a file, never beyond a limit.
struct Sink {
  // Caps body bytes only; headers never count against it.
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  std::string* memory = nullptr;
  const HttpFileTransfer::DataHandler* handler = nullptr;
  const HttpFileTransfer::LengthHandler* lengthHandler = nullptr;
  bool started = false;
  CURL* handle = nullptr;
  // tooLarge and tooSlow record why a callback stopped the transfer, so perform can report it.
  bool tooLarge = false;
  std::exception_ptr handlerError;
  TaskProgress* progress = nullptr;
  // Last percent reported; -1 ensures the first known percent is shown.
  int shown = -1;
  TransferPace* pace = nullptr;
  std::uint64_t headerBytes = 0;  // a reply's headers count as its bytes: they may trickle too
  bool tooSlow = false;
};

// Counts the headers of every response, redirects included, and accepts each line whole; a shorter
// return would abort the transfer.
size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Sink*>(user)->headerBytes += size * count;
  return size * count;
}

// With limit 1000 and 900 bytes received, a 200-byte piece makes 1100 and is refused by returning
// 0, which libcurl treats as a write error that ends the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink.received + n > sink.limit) {
    sink.tooLarge = true;
    return 0;
  }
  sink.received += n;
  if (sink.memory) sink.memory->append(data, n);
  if (sink.handler) {
    // The body of an error status is not the file asked for.
    long status = 0;
    curl_easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &status);
    // Returning n keeps the transfer going so the status reaches the Result; the error body counts
    // against the limit but is dropped.
    if (status < 200 || status > 299) return n;
    try {
      if (!sink.started) {
        sink.started = true;
        curl_off_t length = -1;
        curl_easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length >= 0 && sink.lengthHandler && *sink.lengthHandler)
          (*sink.lengthHandler)(static_cast<std::uint64_t>(length));
      }
      (*sink.handler)(data, n);
    } catch (...) {
      // Returning 0 aborts the transfer; transfer raises the stored error after curl_easy_perform
      // returns.
      sink.handlerError = std::current_exception();
      return 0;
    }
  }
  return n;
}

// Shows upload progress until the upload completes, then download progress: upTotal 400 and upNow
// 100 give 25%. An unknown total (0) shows nothing.
int onProgress(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  auto& sink = *static_cast<Sink*>(user);
  TaskProgress& progress = *sink.progress;
  const curl_off_t total = upTotal > 0 && upNow < upTotal ? upTotal : downTotal;
  const curl_off_t now = upTotal > 0 && upNow < upTotal ? upNow : downNow;
  if (total > 0) {
    const int percent = static_cast<int>(now * 100 / total);
    if (percent != sink.shown) progress.percent(sink.shown = percent);
  }
  // Any nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, for a cancel and a slow
  // pace alike; tooSlow tells them apart.
  if (progress.cancelled()) return 1;
  // The pace sees header plus body bytes; a negative upload total is passed as 0.
  if (sink.pace->keepsUp(static_cast<std::uint64_t>(upNow),
                         static_cast<std::uint64_t>(std::max<curl_off_t>(upTotal, 0)),
                         sink.headerBytes + static_cast<std::uint64_t>(downNow)))
    return 0;
  sink.tooSlow = true;
  return 1;
}

Handle newHandle() {
  static std::once_flag once;
  // call_once runs libcurl's global setup once, even when threads race to create the first handle.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Handle c(curl_easy_init());
  if (!c) throw std::runtime_error("cannot create an HTTP request");
  return c;
}

// The sink and error buffer it installs must outlive the perform that follows; options the caller
// set beforehand stay in place.
void configure(CURL* c, const std::string& url, Sink& sink, char* error, bool follow) {
  const HttpClient::Timeouts timeouts = HttpClient::timeouts();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy makes libcurl use none, even one named in its environment variables.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  // Less than 1 byte per second over idleRead seconds ends the transfer as a time-out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.idleRead.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Whole files: larger pieces than a form post's mean far fewer calls.
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kTransferBuffer);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBuffer);
  // A reply that declares a larger body ends when its headers are in.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
}

using Status = HttpFileTransfer::Result::Status;

// The pace check comes first because its abort reports the same code as a cancel; the size check
// precedes the general one because onBody's refusal shows as a write error. Status stays Failed
// except for a cancel or a completed transfer.
HttpFileTransfer::Result perform(CURL* c, Sink& sink, const char* error) {
  HttpFileTransfer::Result result;
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  if (sink.tooSlow) {
    const HttpClient::Timeouts limits = HttpClient::timeouts();
    result.error = TransferPace::TooSlowMessage(limits.leastBytes, limits.paceWindow);
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    result.status = Status::Cancelled;
    result.error = "操作已取消";
  } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    result.error = "回复超过了允许的大小（" + std::to_string(sink.limit) + " 字节）";
  } else if (rc != CURLE_OK) {
    // libcurl's own message when it filled the zeroed buffer, else the generic text for the code.
    result.error = NetworkFailure::Text(rc, error[0] ? error : curl_easy_strerror(rc));
  } else {
    // No fail-on-error option is set, so every HTTP status completes as CURLE_OK and is classified
    // here.
    result.status = result.httpStatus >= 200 && result.httpStatus <= 299 ? Status::Ok : Status::HttpError;
  }
  return result;
}

// One transfer on a handle that carries the request's own options: the reply
// to the handler when one is given (an error it raises is raised again
// here), else into Result::body, within the limit.
HttpFileTransfer::Result transfer(CURL* c, const std::string& url, bool follow, std::uint64_t limit,
                                  TaskProgress& progress,
                                  const HttpFileTransfer::DataHandler* handler = nullptr,
                                  const HttpFileTransfer::LengthHandler* lengthHandler = nullptr) {
  char error[CURL_ERROR_SIZE] = {};
  std::string body;
  const HttpClient::Timeouts limits = HttpClient::timeouts();
  TransferPace pace(limits.leastBytes, limits.paceWindow);
  Sink sink;
  sink.limit = limit;
  sink.progress = &progress;
  sink.pace = &pace;
  sink.handle = c;
  sink.lengthHandler = lengthHandler;
  if (handler)
    sink.handler = handler;
  else
    sink.memory = &body;
  configure(c, url, sink, error, follow);
  HttpFileTransfer::Result result = perform(c, sink, error);
  // Raised before the body is moved, so a handler's error replaces any Result.
  if (sink.handlerError) std::rethrow_exception(sink.handlerError);
  result.body = std::move(body);
  return result;
}

}  // namespace

std::string HttpFileTransfer::Result::reason() const {
  if (status == Status::HttpError) return "HTTP " + std::to_string(httpStatus);
  return error;
}

// A field value or file name that code page 936 cannot hold raises Unrepresentable, which is
// turned into the Result's error below.
HttpFileTransfer::Result HttpFileTransfer::PostMultipart(const std::string& url,
                                                         const std::vector<Field>& fields,
                                                         const FilePart& file, std::size_t maxReply,
                                                         TaskProgress& progress) {
  Result result;
  try {
    Handle c = newHandle();
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c.get()));
    for (const Field& field : fields) {
      curl_mimepart* part = curl_mime_addpart(mime.get());
      const std::string value = formcodec::toWire(field.value);
      curl_mime_name(part, field.name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_name(part, file.field.c_str());
    if (curl_mime_filedata(part, file.path.c_str()) != CURLE_OK) {
      result.error = "无法读取文件：" + file.path;
      return result;
    }
    curl_mime_filename(part, formcodec::toWire(file.fileName).c_str());
    curl_mime_type(part, file.contentType.c_str());

    curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime.get());
    // The form goes to the address given only: a redirect is fetched with
    // a GET of its own, so neither the login nor the file goes elsewhere.
    result = transfer(c.get(), url, false, maxReply, progress);
    // With redirects off, a 3xx arrives as an HttpError; every other outcome returns as it is.
    if (result.status != Status::HttpError || result.httpStatus < 300 || result.httpStatus > 399)
      return result;
    char* location = nullptr;
    curl_easy_getinfo(c.get(), CURLINFO_REDIRECT_URL, &location);
    if (!location) return result;
    // A new handle without form, file or login, which follows further redirects under the same
    // limit.
    return Get(location, maxReply, progress);
  } catch (const cp936::Unrepresentable& e) {
    result.error = "“" + e.character + "”无法用于上传";
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

HttpFileTransfer::Result HttpFileTransfer::Download(const std::string& url, const DataHandler& onData,
                                                    const std::optional<Login>& login, std::uint64_t maxBytes,
                                                    TaskProgress& progress, const LengthHandler& onLength) {
  // Not wrapped in a try: a handle failure, an Unrepresentable login and the handler's error all
  // reach the caller.
  Handle c = newHandle();
  curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
  if (login) {
    // libcurl copies these strings, so toWire's temporaries may end with the statement.
    curl_easy_setopt(c.get(), CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c.get(), CURLOPT_USERNAME, formcodec::toWire(login->user).c_str());
    curl_easy_setopt(c.get(), CURLOPT_PASSWORD, formcodec::toWire(login->password).c_str());
  }
  return transfer(c.get(), url, true, maxBytes, progress, &onData, &onLength);
}

HttpFileTransfer::Result HttpFileTransfer::Download(const std::string& url, const std::string& destPath,
                                                    const std::optional<Login>& login, std::uint64_t maxBytes,
                                                    TaskProgress& progress) {
  Result result;
  try {
    AtomicFileWriter file(destPath, 0600, AtomicFileWriter::Flush::NotNeeded);
    result = Download(
        url, [&file](const char* data, std::size_t size) { file.write(data, size); }, login, maxBytes,
        progress);
    if (result.ok()) file.commit();
  } catch (const cp936::Unrepresentable& e) {
    // Reset so that a commit that throws after an Ok download leaves no Ok result behind.
    result = Result{};
    result.error = "“" + e.character + "”无法用于下载";
  } catch (const std::exception& e) {
    result = Result{};
    result.error = e.what();
  }
  return result;
}

HttpFileTransfer::Result HttpFileTransfer::Get(const std::string& url, std::size_t maxBytes,
                                               TaskProgress& progress) {
  Result result;
  try {
    Handle c = newHandle();
    curl_easy_setopt(c.get(), CURLOPT_HTTPGET, 1L);
    result = transfer(c.get(), url, true, maxBytes, progress);
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

// Each code page 936 byte outside letters, digits and - . _ ~ becomes % and two upper-case hex
// digits: a space, 0x20, gives hex[2] and hex[0], "%20".
std::string HttpFileTransfer::EscapePathSegment(std::string_view utf8) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::string bytes = formcodec::toWire(utf8);
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

}  // namespace velqa
