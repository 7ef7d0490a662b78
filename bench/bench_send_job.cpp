// The send job against the fake service, beside a bare libcurl loop that posts
// the same bodies to the same fake over fresh connections (as the job does).
// Prints both times and their ratio (job / bare).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Median.h"
#include "fakes/FakeService.h"
#include "gateway/SmsSendUnit.h"

namespace {

constexpr int kNumbers = 100000;
constexpr int kRounds = 11;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

double runJob(velqa::TSmsSend& client) {
  client.GetList("处理状态")->clear();
  const auto start = Clock::now();
  client.Send();
  return seconds(start);
}

double runBare(const std::string& url, const std::vector<std::string>& bodies) {
  CURL* h = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
  const auto start = Clock::now();
  for (const auto& body : bodies) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    if (curl_easy_perform(h) != CURLE_OK) std::fprintf(stderr, "bare post failed\n");
  }
  const double took = seconds(start);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return took;
}

}  // namespace

int main() {
  velqa::test::FakeService svc;
  svc.start();
  velqa::StringList settings{"LoginName=benchmark", "LoginPass=secret"};
  velqa::TSmsSend client(svc.baseAddress(), [&] { return settings; });
  client.SendMode = velqa::SendModeMass;
  auto& numbers = *client.GetList(velqa::ListNumbers);
  for (int i = 0; i < kNumbers; ++i) numbers.add(std::to_string(13900000000LL + i));
  *client.GetList(velqa::ListSettings) = {"发送内容=会议通知：明天上午 10:00 在三楼会议室", "短信类型=1",
                                          "分批数量=100"};

  // A first run records the bodies the bare loop will post.
  runJob(client);
  std::vector<std::string> bodies;
  for (const auto& r : svc.requests("smssend.aspx")) bodies.push_back(r.rawBody);
  svc.clearRequests();
  svc.setRecording(false);

  // Paired runs, alternating which side goes first, so that whatever else
  // the machine does weighs on both; the median of the pairs' ratios is the figure.
  std::vector<double> job, bare, ratios;
  for (int round = 0; round < kRounds; ++round) {
    double j = 0, b = 0;
    if (round % 2 == 0) {
      j = runJob(client);
      b = runBare(svc.url("smssend.aspx"), bodies);
    } else {
      b = runBare(svc.url("smssend.aspx"), bodies);
      j = runJob(client);
    }
    job.push_back(j);
    bare.push_back(b);
    ratios.push_back(j / b);
  }
  using bench::median;
  std::printf("requests per run: %zu (%d numbers in batches of 100)\n", bodies.size(), kNumbers);
  std::printf("send job:   median %.3f s, best %.3f s (%d runs)\n", median(job),
              *std::min_element(job.begin(), job.end()), kRounds);
  std::printf("bare curl:  median %.3f s, best %.3f s (%d runs)\n", median(bare),
              *std::min_element(bare.begin(), bare.end()), kRounds);
  std::printf("ratio send_job: %.3f (target <= 1.2)\n", median(ratios));  // median of the paired runs
  std::printf("accepted: %s of %s\n", client.GetList(velqa::ListProgress)->value("成功数量").c_str(),
              client.GetList(velqa::ListProgress)->value(velqa::CounterSent).c_str());
  return 0;
}
