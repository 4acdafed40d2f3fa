// How both programs speak at the command line: a --help page in sections, wrapped to the
// terminal's width, and the command-line parser's errors said in one line of our own.
#pragma once

#include <string>
#include <vector>

namespace host {

struct HelpItem {
  std::string term;  // "--scale N", "Ctrl+F5"
  std::string text;
};

// A section: its title ("Options:"; empty for none), a paragraph (may be empty), then its items.
struct HelpSection {
  std::string title;
  std::string text;
  std::vector<HelpItem> items;
};

// The page `width` columns wide (at least 40): paragraphs wrapped between words, never inside
// one (a word longer than the line stands alone on its line), two columns in under a title;
// items with their terms two columns in and their text from column 25, or on the line below
// where the term is longer; a blank line between sections.
std::string FormatHelp(const std::vector<HelpSection>& sections, int width);

// The width of the terminal on `fd`, or 80 where it is none.
int HelpColumns(int fd);

// One of the command-line parser's messages ("--scale: At Most 1 required but received 2") in
// the words the programs use ("--scale is given more than once"); any other passes as it is.
std::string UsageErrorLine(const std::string& parser_message);

}  // namespace host
