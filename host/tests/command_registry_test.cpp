/*
 * Checks that commands can be registered and looked up by name, and that the argument helpers
 * convert JSON values or return an error naming the key.
 */
#include "bridge/command_registry.hpp"

#include <gtest/gtest.h>

namespace norb {
namespace {

TEST(CommandRegistry, FindsRegisteredCommandsAndRefusesDuplicates) {
  CommandRegistry registry;
  registry.add("echo", CommandThread::Worker,
               [](const Json& args, const CallContext&) -> Result<Json> { return args; });
  const Command* echo = registry.find("echo");
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->thread, CommandThread::Worker);
  EXPECT_EQ(echo->handler(Json{{"a", 1}}, {}).value(), (Json{{"a", 1}}));
  // An unknown name is a normal result, reported as null and not by throwing.
  EXPECT_EQ(registry.find("missing"), nullptr);
  // Reusing a name throws even though the handler is the same one.
  EXPECT_THROW(registry.add("echo", CommandThread::Main, echo->handler), std::logic_error);
}

TEST(CommandArgs, ReadsTypedArgumentsAndNamesTheKeyOnError) {
  const Json args = {{"id", "t1"}, {"cols", 80}, {"shell", nullptr}};
  EXPECT_EQ(required_arg<std::string>(args, "id").value(), "t1");
  EXPECT_EQ(required_arg<int>(args, "cols").value(), 80);
  // An explicit null counts as absent for an optional argument, not as a wrong type.
  EXPECT_FALSE(optional_arg<std::string>(args, "shell").value().has_value());
  EXPECT_EQ(required_arg<std::string>(args, "cwd").error().message, "missing required key `cwd`");
  EXPECT_EQ(required_arg<int>(args, "id").error().message, "invalid args `id`");
}

}  // namespace
}  // namespace norb
