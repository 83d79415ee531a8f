/*
 * Compares the hand-written markup searches with std::regex on many generated texts, then tries
 * them on texts too long for the regex engine. Both sides are turned into strings of the same
 * form, position, length and groups, so one comparison covers everything a match reports. The
 * random texts are built from fragments of the tags, which makes near misses frequent, and fixed
 * examples add known hard cases. Lower limits on the number of matches keep the comparison from
 * passing on misses alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "ui/RichTextMarkup.h"

namespace {

using qz::RichTextMarkup;

// The library's regular expressions (fine on short texts) as the reference.
const std::regex& ImageRegex() {
  // [\s\S] lets the first two groups run across line breaks, which a dot would not. The number
  // groups need a digit after an optional point: ".5", "007" and "1%" fit, "5." and "1..2" do not.
  static const std::regex pattern(
      R"(<quad a=([\s\S]+?) s=([\s\S]+?) size=(\d*\.?\d+%?) h=(\d*\.?\d+%?) c=(\d*\.?\d+%?) o=(\d*\.?\d+%?) />)");
  return pattern;
}
const std::regex& UrlRegex() {
  static const std::regex pattern(std::string(RichTextMarkup::kUrlPattern));
  return pattern;
}
const std::regex& StyleRegex() {
  // A dot does not match a line break here, so "<color=red\n>" is not a style tag.
  static const std::regex pattern("<b>|</b>|<i>|</i>|<size=.*?>|</size>|<color=.*?>|</color>|<material=.*?>|</material>");
  return pattern;
}

// For "x<quad a=UI s=smile size=24 h=20 c=3 o=2 />y" the result is "1+42 [UI] [smile] [24] [20]
// [3] [2]". Group 0 of a regex match is the whole match, so the loop starts at 1; the overload
// below starts at 0 because whole is kept apart from groups.
std::string Describe(const std::smatch& m) {
  std::string out = std::to_string(m.position(0)) + "+" + std::to_string(m.length(0));
  for (std::size_t k = 1; k < m.size(); ++k) out += " [" + m[k].str() + "]";
  return out;
}
std::string Describe(const RichTextMarkup::Match& m, std::string_view text, std::size_t groups) {
  std::string out = std::to_string(m.whole.position) + "+" + std::to_string(m.whole.length);
  for (std::size_t k = 0; k < groups; ++k) out += " [" + std::string(m.groups[k].In(text)) + "]";
  return out;
}

std::string Reference(const std::regex& pattern, const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, pattern) ? Describe(m) : "none";
}

// Texts made of the pieces the patterns care about, in random order.
std::vector<std::string> Texts(int count, std::uint32_t seed) {
  static const std::vector<std::string> pieces = {
      "<url=", ">", "</url>", "a", "\n", "\r", " ", "<quad a=", " s=", " size=", "size=", " h=", " c=", " o=", " />",
      "1",     ".", "%",      "12", "<b>", "</b>", "<size=", "<color=", "</color>", "<i>", "</size>", "<material=", "<"};
  // The fixed seed repeats the same number sequence on each run, so a failing text can be produced
  // again.
  std::mt19937 random(seed);
  std::vector<std::string> texts;
  for (int n = 0; n < count; ++n) {
    std::string text;
    // Zero to 13 pieces, so empty texts are among the samples.
    int length = static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
    texts.push_back(text);
  }
  // Picture tags with numbers of every shape, and pieces thrown in.
  static const std::vector<std::string> numbers = {"1", "1.5", ".5", "5.", "1%", "1..2", "%", "12%3", "", "007"};
  for (int n = 0; n < count / 4; ++n) {
    std::string text = random() % 2 ? "<quad a=" : "x<quad a=<quad a=";
    auto piece = [&] { return random() % 3 == 0 ? pieces[random() % pieces.size()] : std::string("A"); };
    text += piece() + " s=" + piece() + " size=" + numbers[random() % numbers.size()];
    text += " h=" + numbers[random() % numbers.size()] + " c=" + numbers[random() % numbers.size()];
    text += " o=" + numbers[random() % numbers.size()] + (random() % 4 ? " />" : piece());
    // With this tail a tag whose own numbers are wrong can still match, because the lazy s group
    // may grow up to the later " size=".
    if (random() % 3 == 0) text += " size=1 h=1 c=1 o=1 />";
    texts.push_back(text);
  }
  // And some that match, to be sure the matches agree as well as the misses.
  texts.push_back("see <url=item:5>sword</url>!");
  texts.push_back("<url=a>b>c</url></url>");
  texts.push_back("<url=\n<url=x>y</url>");
  texts.push_back("<url=a>\n</url><url=b></url>");
  texts.push_back("x<quad a=UI s=smile size=24 h=20 c=3 o=2 />y");
  // "h=x" rules out the first set of numbers, so the s group grows to "B size=1 h=x s=C" and the
  // match ends with the second set.
  texts.push_back("<quad a=A s=B size=1 h=x s=C size=.5 h=1% c=2 o=0.25 />");
  texts.push_back("<quad a=A\n s=B size=1 h=1 c=1 o=1 />");
  texts.push_back("<quad a=A s=B size=1. h=1 c=1 o=1 /> <quad a=A s=B size=1 h=1 c=1 o=1 />");
  texts.push_back("<size=12>a</size><color=red\n>b<color=#fff>");
  return texts;
}

TEST(RichTextMarkupTest, MatchesWhatTheRegularExpressionsMatch) {
  int images = 0, urls = 0, styles = 0;
  for (const std::string& text : Texts(20000, 24)) {
    auto image = RichTextMarkup::FindImage(text);
    images += image ? 1 : 0;
    ASSERT_EQ(image ? Describe(*image, text, 6) : "none", Reference(ImageRegex(), text)) << text;
    auto url = RichTextMarkup::FindUrl(text);
    urls += url ? 1 : 0;
    ASSERT_EQ(url ? Describe(*url, text, 2) : "none", Reference(UrlRegex(), text)) << text;
    auto style = RichTextMarkup::FindStyleTag(text);
    styles += style ? 1 : 0;
    std::smatch m;
    // The style pattern has no groups, so Describe yields just position and length, the form built
    // by hand below.
    std::string expected = std::regex_search(text, m, StyleRegex()) ? Describe(m) : "none";
    ASSERT_EQ(style ? std::to_string(style->position) + "+" + std::to_string(style->length) : "none", expected)
        << text;
  }
  std::printf("matches: %d pictures, %d links, %d style tags\n", images, urls, styles);
  EXPECT_GE(images, 500);
  EXPECT_GE(urls, 100);
  EXPECT_GE(styles, 1000);
}

TEST(RichTextMarkupTest, SearchesStartWhereTheyAreTold) {
  // The first link spans positions 4 to 17. A search from 5 starts inside its opening tag and must
  // find the second link, and one from 1 has already passed the "<b>".
  std::string text = "<b>x<url=1>a</url><url=2>b</url>";
  EXPECT_EQ(RichTextMarkup::FindUrl(text, 5)->groups[0].In(text), "2");
  EXPECT_FALSE(RichTextMarkup::FindStyleTag(text, 1));
}

// A library regex engine recurses per character of a lazy group; these
// would overflow its stack.
TEST(RichTextMarkupTest, LongTextsFromOutsideAreMatchedWithoutRecursion) {
  std::string longValue = "<url=" + std::string(2'000'000, 'a') + ">x</url>";
  auto url = RichTextMarkup::FindUrl(longValue);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->groups[0].length, 2'000'000u);
  // Each tag is begun and never completed: the long run of blanks is followed by "<size=", not "
  // size=", and that "<size=" has no ">" after it.
  std::string unclosed = std::string(200'000, 'b') + "<quad a=" + std::string(1'000'000, 'c') + " s=" +
                         std::string(1'000'000, ' ') + "<size=" + std::string(1'000'000, 'd');
  EXPECT_FALSE(RichTextMarkup::FindImage(unclosed));
  EXPECT_FALSE(RichTextMarkup::FindStyleTag(unclosed));
  std::string manyOpenings;
  // These are 1.4 million characters with no closing tag. Scanning to the end again from each
  // opening would take about 1.4 x 10^11 steps.
  for (int k = 0; k < 200'000; ++k) manyOpenings += "<url=a>";
  EXPECT_FALSE(RichTextMarkup::FindUrl(manyOpenings));
}

}  // namespace
