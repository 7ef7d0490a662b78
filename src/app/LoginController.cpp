#include "app/LoginController.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "data/AccountDatabase.h"
#include "data/LoginRules.h"
#include "data/MyADO.h"
#include "data/PublicOperate.h"
#include "desktop/ShowFailure.h"
#include "gateway/LoginPage.h"
#include "gateway/SmsSendUnit.h"
#include "platform/AppPath.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"
#include "platform/IniFile.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"

namespace velqa {

namespace fs = std::filesystem;

namespace {

std::uintmax_t sizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// Runs one settings-file write step; a refused write reaches the operator
// once and skips the rest of that step.
template <typename Step>
bool settingsStep(Step&& step) {
  try {
    step();
    return true;
  } catch (const IniWriteError& e) {
    prompts().error(e.what());
  } catch (const cp936::Unrepresentable& e) {
    prompts().error("“" + e.character + "”无法保存到设置文件。");
  } catch (const std::invalid_argument& e) {
    prompts().error(e.what());
  }
  return false;
}

}  // namespace

LoginController::LoginController(bool startUp, LoginSettings settings, std::uintmax_t maxDatabaseSize)
    : compactionAllowed_(startUp), maxDatabaseSize_(maxDatabaseSize), settings_(std::move(settings)) {}

void LoginController::reportKeyring(KeyringResult result, const char* message, Report report) {
  if (result == KeyringResult::Ok) return;
  // A password that cannot be kept is told once in the window's life,
  // whichever step found the keyring missing; a failure to forget is told
  // each time the operator asks.
  if (report == Report::Once) {
    if (keyringReported_) return;
    keyringReported_ = true;
  }
  prompts().warning(message);
}

const LoginWindowSettings& LoginController::load() {
  loaded_ = settings_.readLoginWindow();
  users_ = loaded_.users;
  addresses_ = loaded_.addresses;
  SetGServiceAddress(addresses_.empty() ? std::string() : addresses_[0]);
  if (!loaded_.fileProblem.empty()) prompts().warning(loaded_.fileProblem);
  reportKeyring(loaded_.keyring, kKeyringUnavailableMessage);
  return loaded_;
}

std::optional<std::string> LoginController::listedAccount(const std::string& text) const {
  const long index = users_.indexOf(text);
  if (index < 0) return std::nullopt;
  return users_[static_cast<std::size_t>(index)];
}

std::optional<AccountSettings> LoginController::accountChanged(const std::string& text) {
  const auto listed = listedAccount(text);
  if (!listed) return std::nullopt;
  AccountSettings account = settings_.readAccount(*listed);
  reportKeyring(account.keyring, kKeyringUnavailableMessage);
  return account;
}

void LoginController::save(const std::string& addressText, const ProxySettings& proxy) {
  if (addresses_.indexOf(addressText) < 0) addresses_.add(addressText);
  KeyringResult keyring = KeyringResult::Ok;
  if (!settingsStep([&] { keyring = settings_.saveServiceAndProxy(addresses_, proxy); })) return;
  reportKeyring(keyring, kKeyringUnavailableMessage);
  SetGServiceAddress(addressText);
  StringList shared = GSettings();
  proxy.shareInto(shared);
  SetGSettings(shared);
  prompts().information(LoginRules::SavedMessage);
}

void LoginController::clearHistory() {
  KeyringResult keyring = KeyringResult::Ok;
  settingsStep([&] { keyring = settings_.clearHistory(users_); });
  reportKeyring(keyring, kKeyringClearFailedMessage, Report::Always);
  users_.clear();
}

void LoginController::prepareDatabase(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // Never over an existing file: a second window or a race must not wipe
    // an account's data with the empty template. The copy appears whole or
    // not at all (another copy of the program may open it at once), and is
    // readable by the operator alone, as the engine then makes its logs.
    try {
      copyFileBytes(LoginRules::TemplatePath(appPath()), path, AtomicFileWriter::Existing::Keep,
                    AtomicFileWriter::Flush::ToDisk);
    } catch (const std::exception&) {
      // Made meanwhile by another copy, or no template: the check below says which.
    }
  }
  if (compactionAllowed_) {
    compactionAllowed_ = false;
    // In place, and only while no connection of any process has the file
    // open: a copy renamed over the file would lose every later write of a
    // connection that still held the old one.
    if (sizeOf(path) > maxDatabaseSize_) {
      switch (TMyADO::CompactInPlace(path)) {
        case TMyADO::CompactResult::Compacted:
          prompts().information(LoginRules::CompactedMessage);
          break;
        case TMyADO::CompactResult::InUse:
          prompts().warning(LoginRules::CompactionInUseMessage);
          break;
        case TMyADO::CompactResult::Failed:
          break;
      }
    }
  }
  if (sizeOf(path) > maxDatabaseSize_) prompts().warning(LoginRules::TooLargeMessage);
}

bool LoginController::login(const LoginInput& input) {
  if (input.account.empty() || input.password.empty()) {
    prompts().warning(LoginRules::EmptyAccountMessage);
    return false;
  }
  if (!LoginRules::IsValidAccountName(input.account)) {
    prompts().warning(LoginRules::BadAccountNameMessage);
    return false;
  }
  if (LoginRules::IsTooLongAccountName(input.account)) {
    prompts().warning(LoginRules::TooLongAccountMessage);
    return false;
  }
  if (LoginRules::IsTemplateAccount(input.account)) {
    prompts().warning(LoginRules::TemplateAccountMessage);
    return false;
  }
  const std::string databasePath = LoginRules::DatabasePath(appPath(), input.account);
  prepareDatabase(databasePath);
  if (const std::string problem = AccountDatabase::CheckUsable(databasePath); !problem.empty()) {
    prompts().error("错误信息：" + problem);
    return false;
  }

  // The request carries the attempted account's keys in a copy of the
  // settings; the shared list is left alone until the service says yes.
  StringList attempt = GSettings();
  attempt.setValue(SettingKey::LoginName, input.account);
  attempt.setValue(SettingKey::LoginPass, input.password);
  if (input.proxy.isProxy) input.proxy.shareInto(attempt);
  LoginPage::Reply answer;
  const std::string address = GServiceAddress();
  // The reply is read where it was received: what reaches the window is
  // bounded, however large the reply.
  const bool ended = runRequest_([&] {
    TSmsSend client(address, [attempt] { return attempt; });
    StringList reply;
    client.Login(LoginPage::Fields(input.account, input.password), reply);
    answer = LoginPage::Read(reply);
  });
  if (!ended) return false;  // the operator cancelled: nothing to report
  if (!answer.accepted) {
    prompts().warning(answer.failure);
    return false;
  }
  switchAccount(input, databasePath, answer.items);
  if (answer.itemsLeft > 0) prompts().warning(LoginPage::ItemsLeftMessage(answer.itemsLeft));
  return true;
}

void LoginController::switchAccount(const LoginInput& input, const std::string& databasePath,
                                    const StringList& items) {
  StringList shared = GSettings();
  shared.setValue(SettingKey::LoginName, input.account);
  shared.setValue(SettingKey::LoginPass, input.password);
  if (input.proxy.isProxy) input.proxy.shareInto(shared);
  // The reminders of the account that logged in, not of whichever listed
  // account the box showed last.
  const auto listed = listedAccount(input.account);
  const ReminderSettings reminders =
      settings_.readReminders(listed.value_or(input.account), ReminderReader::LoginWindow);
  shared.setValue(SettingKey::BirthdayReminderOn, reminders.isBirthdayRemaind);
  shared.setValue(SettingKey::BalanceReminderOn, reminders.isAccoutRemaind);
  shared.setValue(SettingKey::BirthdayReminderDays, reminders.daysBirthdayRemaind);
  shared.setValue(SettingKey::BalanceReminderCount, reminders.daysAccoutRemaind);
  // Each login says afresh whether this account may receive replies.
  shared.setValue(SettingKey::Replies, LoginPage::CanReceiveReplies(items) ? "开通" : "");
  if (const auto length = LoginPage::MessageLength(items))
    shared.setValue(SettingKey::MessageLength, *length);
  SetGSettings(shared);
  PointGMyADOAt(databasePath);
  ShowFailure(GMyADO().OpenResult());

  KeyringResult keyring = KeyringResult::Ok;
  settingsStep(
      [&] { keyring = settings_.saveLoginEntries(users_, input.account, input.remember, input.password); });
  reportKeyring(keyring, kKeyringUnavailableMessage);
}

}  // namespace velqa
