/*
 * Drives the peer program, whose path VELQA_DATABASE_PEER gives at build time, through a
 * ChildProcess: one command line out, one answer line back.
 */
#include "support/DatabasePeer.h"

#include <sys/wait.h>

#include <stdexcept>

namespace velqa::test {

DatabasePeer::DatabasePeer() : peer_({VELQA_DATABASE_PEER}) {}

std::string DatabasePeer::ask(const std::string& command) {
  peer_.write(command + "\n");
  return peer_.readUntil("\n");
}

void DatabasePeer::crash() {
  peer_.write("crash\n");
  const int status = peer_.wait();
  if (!WIFEXITED(status)) throw std::runtime_error("the peer did not end as asked");
}

}  // namespace velqa::test
