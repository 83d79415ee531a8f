#pragma once

#include <memory>
#include <string>

#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/TextGenerator.h"

namespace engine::ui {

// A label: a UTF-8 text laid out in its rectangle (see TextGenerator for the
// mesh it builds: four vertices per character of the text as given). The
// font is the default font (Noto Sans CJK TC) unless one is set. Changing a
// property rebuilds the mesh and the layout on the next UI pass; so does a
// rebuild of the font's atlas.
class Text : public Graphic, public ILayoutElement {
 public:
  Text();
  ~Text() override;

  const std::string& text() const { return text_; }
  virtual void set_text(std::string text);
  // The font (the default font when none was set; nullptr if it is missing).
  std::shared_ptr<Font> font() const;
  void set_font(std::shared_ptr<Font> font);
  int fontSize() const { return settings_.fontSize; }
  void set_fontSize(int size) { Change(settings_.fontSize, size); }
  FontStyle fontStyle() const { return settings_.fontStyle; }
  void set_fontStyle(FontStyle style) { Change(settings_.fontStyle, style); }
  float lineSpacing() const { return settings_.lineSpacing; }
  void set_lineSpacing(float spacing) { Change(settings_.lineSpacing, spacing); }
  bool supportRichText() const { return settings_.richText; }
  void set_supportRichText(bool rich) { Change(settings_.richText, rich); }
  TextAnchor alignment() const { return settings_.textAnchor; }
  void set_alignment(TextAnchor anchor) { Change(settings_.textAnchor, anchor); }
  HorizontalWrapMode horizontalOverflow() const { return settings_.horizontalOverflow; }
  void set_horizontalOverflow(HorizontalWrapMode mode) { Change(settings_.horizontalOverflow, mode); }
  VerticalWrapMode verticalOverflow() const { return settings_.verticalOverflow; }
  void set_verticalOverflow(VerticalWrapMode mode) { Change(settings_.verticalOverflow, mode); }
  bool resizeTextForBestFit() const { return settings_.resizeTextForBestFit; }
  void set_resizeTextForBestFit(bool fit) { Change(settings_.resizeTextForBestFit, fit); }
  int resizeTextMinSize() const { return settings_.resizeTextMinSize; }
  void set_resizeTextMinSize(int size) { Change(settings_.resizeTextMinSize, size); }
  int resizeTextMaxSize() const { return settings_.resizeTextMaxSize; }
  void set_resizeTextMaxSize(int size) { Change(settings_.resizeTextMaxSize, size); }

  std::shared_ptr<Texture2D> mainTexture() const override;
  // The layout of the last mesh build (lines, characters, best-fit size).
  const TextGenerator& cachedTextGenerator() const { return generator_; }
  // The settings the text is laid out with for a box of this size.
  TextGenerationSettings GetGenerationSettings(Vector2 extents) const;

  float preferredWidth() const override;
  float preferredHeight() const override;
  float minWidth() const override { return 0; }
  float minHeight() const override { return 0; }
  float flexibleWidth() const override { return -1; }
  float flexibleHeight() const override { return -1; }

 protected:
  void OnPopulateMesh(VertexHelper& vh, const Rect& rect) override;

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = value;
    preferredValid_ = false;
    SetAllDirty();
  }
  void ComputePreferred() const;

  std::string text_;
  std::shared_ptr<Font> font_;
  TextGenerationSettings settings_;
  TextGenerator generator_;
  int rebuiltListener_ = 0;
  mutable bool preferredValid_ = false;
  mutable float preferredWidth_ = 0, preferredHeight_ = 0;
  mutable float preferredForWidth_ = -1;
};

}  // namespace engine::ui
