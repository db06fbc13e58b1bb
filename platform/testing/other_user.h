#pragma once
// A second account on the machine, for tests of what another user can and
// cannot do to this user's runtime root: a child process that drops to the
// unprivileged user and group 65534 and runs one step there.
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// The exit code of `step` run as the other user (its answer, 0-255), or
// nullopt with *why when this process cannot change its user (it does not
// run as root) or the child did not end by itself within a minute (it is
// killed then). The child ends with _Exit, running no handlers of the test.
std::optional<int> RunAsOtherUser(const std::function<int()>& step, std::string* why);

}  // namespace testing_support
