/*
 * Builds a help page as one string, wrapped to a column width, and rewords the command-line
 * parser's messages. FormatHelp walks the sections in order and leaves all line breaking to
 * AppendWrapped, which also indents, so paragraphs and item texts follow the same rules. The
 * rewording is a table of patterns tried from the top, where the first match wins.
 */
#include "host/common/usage.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace host {

namespace {

constexpr int kTermIndent = 2;
constexpr int kTextColumn = 24;  // items' text from column 25
// Narrower widths are raised to this, which leaves an item's text 16 columns beside the 24 of its
// term.
constexpr int kNarrowest = 40;

// `text` wrapped into lines of at most `width` columns, each after `indent` spaces, the first
// after `first_indent`.
void AppendWrapped(std::string& out, const std::string& text, int width, int first_indent,
                   int indent) {
  // Extraction splits at whitespace, so line breaks and runs of spaces in the text come out as one
  // space.
  std::istringstream words(text);
  std::string word, line(static_cast<std::size_t>(first_indent), ' ');
  bool empty = true;
  while (words >> word) {
    // The 1 is the space before the word: at width 40 a line of 34 takes a word of 5 but not of 6.
    // A line without words takes a word of any length, so an overlong one never leaves a blank
    // line before it.
    if (!empty && line.size() + 1 + word.size() > static_cast<std::size_t>(width)) {
      out += line + '\n';
      line.assign(static_cast<std::size_t>(indent), ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  // Text without words adds nothing, not even a line end; FormatHelp has to supply that for an
  // item with an empty text.
  if (!empty) out += line + '\n';
}

}  // namespace

std::string FormatHelp(const std::vector<HelpSection>& sections, int width) {
  width = std::max(width, kNarrowest);
  std::string out;
  for (const HelpSection& section : sections) {
    if (!out.empty()) out += '\n';
    if (!section.title.empty()) out += section.title + '\n';
    // A titled section's paragraph stands in under its title, as its items do.
    int indent = section.title.empty() ? 0 : kTermIndent;
    if (!section.text.empty()) AppendWrapped(out, section.text, width, indent, indent);
    for (const HelpItem& item : section.items) {
      std::string term = std::string(kTermIndent, ' ') + item.term;
      // The 2 keeps a gap of at least two spaces, so a term of up to 20 characters shares its
      // line. "--screenshots DIR" is 17, 19 with its indent, and gets 5 spaces of padding.
      if (term.size() + 2 > static_cast<std::size_t>(kTextColumn)) {
        out += term + '\n';
        AppendWrapped(out, item.text, width, kTextColumn, kTextColumn);
      } else {
        std::string line = term + std::string(kTextColumn - term.size(), ' ');
        std::string wrapped;
        // Wrapped with the full indent, so that the first line breaks where the others do; its 24
        // leading spaces are then cut off and the padded term takes their place.
        AppendWrapped(wrapped, item.text, width, kTextColumn, kTextColumn);
        out += line + wrapped.substr(std::min<std::size_t>(kTextColumn, wrapped.size()));
        if (wrapped.empty()) out += '\n';
      }
    }
  }
  return out;
}

int HelpColumns(int fd) {
  struct winsize size {};
  // The call fails on a pipe or a file, and a terminal that doesn't know its size may report 0
  // columns; both get 80.
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string UsageErrorLine(const std::string& message) {
  // Static, so the patterns are compiled once, on the first call. Order matters: the rule for a
  // single unexpected word starting with "-" stands before the general one, which would match it
  // too. "--foo" becomes an unknown option, while "a.txt" is told that the program takes no
  // arguments.
  static const struct {
    std::regex pattern;
    const char* replacement;
  } kRules[] = {
      {std::regex("^(\\S+): At Most \\d+ required but received \\d+$"),
       "$1 is given more than once"},
      {std::regex("^(\\S+): \\d+ required .+ missing$"), "$1 needs a value"},
      {std::regex("^The following arguments? (?:was|were) not expected: (-\\S*)$"),
       "unknown option $1"},
      {std::regex("^The following arguments? (?:was|were) not expected: (.*)$"),
       "$1: the program takes no arguments, only options"},
      {std::regex("^(\\S+): (\\S+) not in \\{(.*)\\}$"), "$1: $2 is none of $3"},
      {std::regex("^(\\S+): Value (\\S+) not in range (\\S+) to (\\S+)$"),
       "$1: $2 is not from $3 to $4"},
      {std::regex("^(\\S+): File does not exist: (.*)$"), "$1: no such file: $2"},
  };
  for (const auto& rule : kRules) {
    if (std::regex_match(message, rule.pattern)) {
      return std::regex_replace(message, rule.pattern, rule.replacement);
    }
  }
  return message;
}

}  // namespace host
