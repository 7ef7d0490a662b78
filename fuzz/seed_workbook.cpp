// Writes the seed of the workbook target: a small valid .xlsx (its first
// byte 0 picks the .xlsx reader in the target).
#include <fstream>
#include <iterator>
#include <string>

#include "support/XlsxFixture.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  const std::string path = argv[1];
  velqa::test::writeXlsx(
      path + ".zip",
      velqa::test::xlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                             "<c r=\"B1\" t=\"inlineStr\"><is><t>张三</t></is></c>"
                             "<c r=\"C1\"><v>13800138000</v></c><c r=\"D1\"><f>C1</f><v></v></c>"
                             "</row><row><c t=\"b\"><v>1</v></c></row>",
                             "<si><t>手机&amp;号码</t></si>"));
  std::ifstream in(path + ".zip", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::ofstream(path, std::ios::binary) << '\0' << bytes;
  return 0;
}
