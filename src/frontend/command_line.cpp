#include "frontend/command_line.h"

#include <algorithm>

#include "net/address.h"
#include "toolkit/text.h"

namespace veltrach {
namespace {

// Whether an option takes a value: none, one it cannot go without ("--name VALUE" or
// "--name=VALUE"), or one it may go without (then only "--name=VALUE", or a next argument that
// does not begin with '-').
enum class Value { None, Required, Optional };

struct Option {
  const char* name;        // "--help"
  const char* short_name;  // "-h", or nullptr
  Value value;
  const char* value_name;  // for the usage: "FILE", "PORT"; nullptr for none
  const char* help;
  // Records the option and its value (empty when none was given); returns what is wrong with the
  // value, or nothing.
  std::string (*take)(CommandLine& command, const std::string& value);
};

// Every option the program knows, in the order the usage lists them.
constexpr Option kOptions[] = {
    {"--help", "-h", Value::None, nullptr, "print this help and exit",
     [](CommandLine& command, const std::string&) {
       command.help = true;
       return std::string();
     }},
    {"--version", nullptr, Value::None, nullptr, "print the version and exit",
     [](CommandLine& command, const std::string&) {
       command.version = true;
       return std::string();
     }},
    {"--replay", nullptr, Value::Required, "FILE",
     "show a kept battle (Space pauses, Right runs fast, Escape leaves)",
     [](CommandLine& command, const std::string& value) {
       if (value.empty()) return std::string("needs the name of a replay file");
       command.replay = value;
       return std::string();
     }},
    {"--check", nullptr, Value::None, nullptr,
     "with --replay: play it without a window and check its result",
     [](CommandLine& command, const std::string&) {
       command.check = true;
       return std::string();
     }},
    {"--host", nullptr, Value::Optional, "PORT", "host an online game (on port 6667 unless given)",
     [](CommandLine& command, const std::string& value) {
       command.host = true;
       std::string error;
       if (!value.empty() && !net::ParsePort(value, command.host_port, error)) return error;
       return std::string();
     }},
    {"--join", nullptr, Value::Required, "ADDRESS[:PORT]",
     "join the online game hosted at ADDRESS (port 6667 unless given)",
     [](CommandLine& command, const std::string& value) {
       std::string address, error;
       uint16_t port = 0;
       if (!net::ParseHostAddress(value, address, port, error)) return error;
       command.join = value;
       return std::string();
     }},
};

const Option* Find(const std::string& name) {
  for (const Option& option : kOptions) {
    if (name == option.name || (option.short_name != nullptr && name == option.short_name)) {
      return &option;
    }
  }
  return nullptr;
}

// An argument as a message quotes it: whole unless it is very long, never unprintable.
std::string Quoted(const std::string& argument) {
  return "\"" + tk::Printable(argument, 80) + "\"";
}

// The option's words in the usage: "-h, --help" or "    --replay FILE".
std::string Synopsis(const Option& option) {
  std::string words = option.short_name != nullptr ? std::string(option.short_name) + ", " : "    ";
  words += option.name;
  if (option.value == Value::Required) words += std::string(" ") + option.value_name;
  if (option.value == Value::Optional) words += std::string(" [") + option.value_name + "]";
  return words;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& command,
                      std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const Option* option = arg.size() > 1 && arg[0] == '-' ? Find(name) : nullptr;
    if (option == nullptr) {
      error = arg.size() > 1 && arg[0] == '-' ? "unknown option " + Quoted(arg)
                                              : "unexpected argument " + Quoted(arg);
      return false;
    }
    std::string value;
    bool given = equals != std::string::npos;
    if (given) {
      if (option->value == Value::None) {
        error = std::string(option->name) + " takes no value, but was given " + Quoted(arg);
        return false;
      }
      value = arg.substr(equals + 1);
    } else if (option->value == Value::Required) {
      if (i + 1 == args.size()) {
        error = std::string(option->name) + " needs a " + option->value_name;
        return false;
      }
      value = args[++i];
    } else if (option->value == Value::Optional && i + 1 < args.size() &&
               args[i + 1].rfind('-', 0) != 0) {
      value = args[++i];
      given = true;
    }
    // An empty value is one asked for and left out ("--host=", or an unset variable in quotes),
    // not the option without one.
    if (given && value.empty() && option->value == Value::Optional) {
      error = std::string(option->name) + " was given an empty " + option->value_name;
      return false;
    }
    const std::string problem = option->take(command, value);
    if (!problem.empty()) {
      error = std::string(option->name) + ": " + problem;
      return false;
    }
  }
  if (command.check && command.replay.empty()) {
    error = "--check needs --replay FILE";
    return false;
  }
  if (command.host && !command.join.empty()) {
    error = "--host and --join cannot go together: a machine hosts or joins";
    return false;
  }
  if (!command.replay.empty() && (command.host || !command.join.empty())) {
    error = "--replay cannot go with --host or --join";
    return false;
  }
  return true;
}

std::string Usage() {
  size_t width = 0;
  for (const Option& option : kOptions) width = std::max(width, Synopsis(option).size());
  std::string text =
      "Usage: veltrach [OPTION]...\n"
      "A top-down tank battle for up to eight tanks on one screen. Without options the game\n"
      "opens its menu.\n\n";
  for (const Option& option : kOptions) {
    const std::string words = Synopsis(option);
    text += "  " + words + std::string(width - words.size() + 2, ' ') + option.help + "\n";
  }
  text += "\nThe manual page (man 6 veltrach) tells how to play.\n";
  return text;
}

int HandleCommandLine(int argc, const char* const* argv, CommandLine& command, std::ostream& out,
                      std::ostream& err) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + std::max(argc, 0));
  std::string error;
  if (!ParseCommandLine(args, command, error)) {
    err << "veltrach: " << error << "\n\n" << Usage();
    return 2;
  }
  if (command.help) {
    out << Usage();
    return 0;
  }
  if (command.version) {
    out << "veltrach " VELTRACH_VERSION "\n";
    return 0;
  }
  return -1;
}

}  // namespace veltrach
