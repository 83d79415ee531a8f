#pragma once

namespace qz {

// Registers the text widgets and effects of this folder for scene templates
// (docs/ui-templates.md): UIText (the properties of "Text" and
// raycastFilter), UIGifImage, UITextGif, UITextBestFit, NonBreakingSpace,
// LetterSpacing, and the outlines Outline8, BoxOutline and CircleOutline (the
// properties of "Shadow" and their own). Safe to call more than once.
void RegisterTextWidgetTypes();

}  // namespace qz
