// Texts and fonts for scripts.
#include "engine/ui/EngineUIBindings.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {

using namespace engine::ui;

// Text is registered with Graphic as its base; RegisterEngineUIBindings calls
// RegisterGraphicBindings before this function.
void RegisterTextBindings(BindingRegistry& registry) {
  // The quoted names are what scripts use, apart from the C++ names, so changing one changes the
  // script interface.
  registry.Enum<FontStyle>("Engine.FontStyle")
      .Value("Normal", FontStyle::Normal).Value("Bold", FontStyle::Bold)
      .Value("Italic", FontStyle::Italic).Value("BoldAndItalic", FontStyle::BoldAndItalic);
  registry.Enum<TextAnchor>("Engine.TextAnchor")
      .Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter)
      .Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft)
      .Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight)
      .Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter)
      .Value("LowerRight", TextAnchor::LowerRight);
  registry.Enum<HorizontalWrapMode>("Engine.HorizontalWrapMode")
      .Value("Wrap", HorizontalWrapMode::Wrap).Value("Overflow", HorizontalWrapMode::Overflow);
  // Both wrap enums have an Overflow equal to 1, but they are registered as separate types, one
  // for each direction.
  registry.Enum<VerticalWrapMode>("Engine.VerticalWrapMode")
      .Value("Truncate", VerticalWrapMode::Truncate).Value("Overflow", VerticalWrapMode::Overflow);
  // HasCharacter takes a code point as an integer, not a string. RequestCharactersInTexture has
  // two forms, told apart by the extra style argument. The name has a getter only, so scripts
  // cannot assign it.
  registry.Class<Font, engine::Object>("Engine.Font")
      .Method("HasCharacter", [](const Font& f, int ch) { return f.HasCharacter(static_cast<char32_t>(ch)); })
      .Method("RequestCharactersInTexture",
              [](Font& f, const std::string& characters, int size) {
                // Scripts pass UTF-8 bytes while the font wants code points, so without decoding a
                // three-byte character would be asked for as three wrong ones. A bad byte asks for
                // U+FFFD.
                f.RequestCharactersInTexture(TextMarkup::DecodeUtf8(characters), size);
              },
              [](Font& f, const std::string& characters, int size, FontStyle style) {
                f.RequestCharactersInTexture(TextMarkup::DecodeUtf8(characters), size, style);
              })
      .Property("name", [](const Font& f) { return f.name(); });
  // Properties given two functions can be read and written. The preferred width and height have
  // only a getter, as they are results of the text and its settings.
  registry.Class<Text, Graphic>("Engine.UI.Text")
      .Property("text", [](const Text& t) { return t.text(); }, [](Text& t, std::string text) { t.set_text(std::move(text)); })
      .Property("font", &Text::font, [](Text& t, std::shared_ptr<Font> font) { t.set_font(std::move(font)); })
      .Property("fontSize", &Text::fontSize, &Text::set_fontSize)
      .Property("fontStyle", &Text::fontStyle, &Text::set_fontStyle)
      .Property("lineSpacing", &Text::lineSpacing, &Text::set_lineSpacing)
      .Property("supportRichText", &Text::supportRichText, &Text::set_supportRichText)
      .Property("alignment", &Text::alignment, &Text::set_alignment)
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::set_horizontalOverflow)
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::set_verticalOverflow)
      .Property("resizeTextForBestFit", &Text::resizeTextForBestFit, &Text::set_resizeTextForBestFit)
      .Property("resizeTextMinSize", &Text::resizeTextMinSize, &Text::set_resizeTextMinSize)
      .Property("resizeTextMaxSize", &Text::resizeTextMaxSize, &Text::set_resizeTextMaxSize)
      .Property("preferredWidth", [](const Text& t) { return t.preferredWidth(); })
      .Property("preferredHeight", [](const Text& t) { return t.preferredHeight(); });
  // Uses the same name string as the class above, so a rename has to change both.
  ComponentTypes::Register<Text>("Engine.UI.Text");
}

}  // namespace qz
