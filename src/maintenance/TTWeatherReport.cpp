/*
 * Keeps the subscribed numbers in ListBox1, which is the only store of them; numbers() and
 * entries() read from it. Numbers come in from typing, which WeatherOrder::Judge screens, or from
 * the clipboard, and leave through the context-menu commands. Button1 validates the entries with
 * WeatherOrder::Check, builds the request fields, and submits them through TSmsSend inside a modal
 * task with progress, then shows the service's outcome without closing.
 */
#include "maintenance/TTWeatherReport.h"

#include <QMenu>

#include "data/PublicOperate.h"
#include "desktop/ModalTask.h"
#include "desktop/WindowCommand.h"
#include "gateway/SmsSendUnit.h"
#include "gateway/WeatherPage.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "platform/TrimBlanks.h"
#include "ui_TTWeatherReport.h"

namespace velqa {

namespace {

std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

TTWeatherReport::TTWeatherReport(QWidget* parent, std::shared_ptr<Clipboard> clipboard)
    : QDialog(parent), ui_(std::make_unique<Ui::TTWeatherReport>()), clipboard_(std::move(clipboard)) {
  ui_->setupUi(this);
  // The menu is parented to the dialog, so Qt deletes it with the dialog. popphone_ does not own
  // it.
  popphone_ = new QMenu(this);
  popphone_->setObjectName("popphone");
  AddCommand(*popphone_, "N5", "删除选中", [this] { N5Click(); });
  AddCommand(*popphone_, "N6", "删除全部", [this] { N6Click(); });
  AddCommand(*popphone_, "N26", "粘贴号码", [this] { N26Click(); });
  connect(ui_->ListBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popphone_->popup(ui_->ListBox1->viewport()->mapToGlobal(at)); });
  connect(ui_->editphone, &QLineEdit::textChanged, this,
          [this] { RunCommand([this] { editphoneChange(); }); });
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  OnClick(*ui_->Button2, [this] { Button2Click(); });
  OnClick(*ui_->Button3, [this] { Button3Click(); });
}

TTWeatherReport::~TTWeatherReport() = default;

StringList TTWeatherReport::numbers() const {
  StringList list;
  for (int i = 0; i < ui_->ListBox1->count(); ++i) list.add(ui_->ListBox1->item(i)->text().toStdString());
  return list;
}

void TTWeatherReport::setNumbers(const StringList& numbers) {
  ui_->ListBox1->clear();
  for (const auto& number : numbers) ui_->ListBox1->addItem(QString::fromStdString(number));
}

void TTWeatherReport::editphoneChange() {
  const std::string typed = text(ui_->editphone);
  switch (WeatherOrder::Judge(typed, numbers())) {
    case WeatherOrder::Typed::Nothing:
      // Nothing and Invalid both leave the typed text in place so the operator can keep editing.
      return;
    case WeatherOrder::Typed::Invalid:
      prompts().warning(WeatherOrder::InvalidNumber);
      return;
    case WeatherOrder::Typed::Add:
      ui_->ListBox1->addItem(QString::fromStdString(std::string(trimBlanks(typed))));
      break;
    case WeatherOrder::Typed::AlreadyListed:
      break;
  }
  // Clearing fires textChanged again, so Judge then sees an empty text.
  ui_->editphone->clear();
}

// Deleting a QListWidgetItem removes it from its list.
void TTWeatherReport::N5Click() { qDeleteAll(ui_->ListBox1->selectedItems()); }

void TTWeatherReport::N6Click() { ui_->ListBox1->clear(); }

void TTWeatherReport::N26Click() {
  StringList pasted;
  pasted.setCommaText(clipboard_->text());
  // Pasted numbers replace the list and do not pass through Judge.
  setNumbers(pasted);
}

void TTWeatherReport::Button3Click() {
  ui_->Memo1->setPlainText(
      QString::fromStdString(WeatherOrder::Sample(ui_->RadioButton1->isChecked(), text(ui_->editcontent))));
}

WeatherOrder::Entries TTWeatherReport::entries() const {
  WeatherOrder::Entries e;
  e.city = text(ui_->editcity);
  e.content = text(ui_->editcontent);
  e.days = text(ui_->editdays);
  e.numbers = numbers();
  e.atHead = ui_->RadioButton1->isChecked();
  return e;
}

void TTWeatherReport::Button1Click() {
  const WeatherOrder::Entries e = entries();
  // When Check reports a problem, nothing is sent.
  if (const auto problem = WeatherOrder::Check(e)) {
    prompts().warning(*problem);
    return;
  }
  const StringList request =
      WeatherPage::Fields(e, GSetting(SettingKey::LoginName), GSetting(SettingKey::LoginPass));
  const std::string address = GServiceAddress();
  // The settings are read on this side and handed to TSmsSend through a getter that returns its
  // own captured copy.
  const StringList settings = GSettings();
  const StringList reply = ModalTask::Run<StringList>(this, windowTitle(), [&](TaskProgress& progress) {
    progress.stage("正在提交订阅…");
    StringList answer;
    TSmsSend(address, [settings] { return settings; }).OrderWeather(request, answer);
    return answer;
  });
  prompts().information(WeatherPage::Outcome(reply));
}

void TTWeatherReport::Button2Click() { reject(); }

}  // namespace velqa
