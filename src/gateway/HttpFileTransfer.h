#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TaskProgress.h"

namespace velqa {

// Whole files to and from a host over HTTP, beside the form posts of
// HttpClient: a multipart upload, a download into a file and a small GET.
// Each call runs on a libcurl handle of its own, shares no state (cookies,
// proxy) with the form posts, uses no proxy, takes HttpClient's time-outs,
// speaks only http and https, and stops when `progress` is cancelled. Text
// fields and file names go on the wire in code page 936, as the service
// reads them. A password given as a Login is sent as basic authentication,
// never in the address, and only to the host named in the address.
class HttpFileTransfer {
 public:
  HttpFileTransfer() = delete;

  struct Login {
    std::string user;
    std::string password;
  };
  struct Field {
    std::string name;
    std::string value;  // UTF-8
  };
  struct FilePart {
    std::string field;
    std::string fileName;  // UTF-8, as the host is to store it
    std::string contentType;
    std::string path;  // the local file whose bytes are sent
  };

  struct Result {
    enum class Status {
      Ok,         // a 2xx status
      HttpError,  // another status; httpStatus holds it
      Failed,     // no answer (connection, time-out, a reply too large, a file); error says why
      Cancelled
    };
    Status status = Status::Failed;
    long httpStatus = 0;
    std::string body;  // the reply's bytes (not for Download)
    std::string error;

    bool ok() const { return status == Status::Ok; }
    // Words for the operator: the error, or the HTTP status.
    std::string reason() const;
  };

  // Posts the fields in order, then the file part. A redirect is followed
  // with a GET that carries neither the form nor the file.
  static Result PostMultipart(const std::string& url, const std::vector<Field>& fields, const FilePart& file,
                              std::size_t maxReply, TaskProgress& progress);

  // Fetches url, handing each piece of a 2xx reply to onData as it arrives,
  // and first its declared length (Content-Length) to onLength, when it
  // declares one. An error either raises ends the transfer and is raised
  // again here, as is cp936::Unrepresentable for a login code page 936
  // cannot hold. A reply that declares more than maxBytes ends as soon as its
  // headers are in.
  using DataHandler = std::function<void(const char* data, std::size_t size)>;
  using LengthHandler = std::function<void(std::uint64_t length)>;
  static Result Download(const std::string& url, const DataHandler& onData, const std::optional<Login>& login,
                         std::uint64_t maxBytes, TaskProgress& progress, const LengthHandler& onLength = {});

  // Fetches url into destPath, which appears only when the whole reply with a
  // 2xx status has arrived (an earlier file there is then replaced). It is a
  // working file: it is not flushed to disk.
  static Result Download(const std::string& url, const std::string& destPath,
                         const std::optional<Login>& login, std::uint64_t maxBytes, TaskProgress& progress);

  // Fetches url into Result::body.
  static Result Get(const std::string& url, std::size_t maxBytes, TaskProgress& progress);

  // One segment of an address path: the text in code page 936, each byte
  // but letters, digits and - . _ ~ as %XX. Raises cp936::Unrepresentable.
  static std::string EscapePathSegment(std::string_view utf8);
};

}  // namespace velqa
