// The fonts a document brings of its own when its host gives it none.
#pragma once

#include "rich_text/font_collection.hpp"
#include "support/shared_bytes.hpp"

namespace vantor_dom {

// The family list markers ask for; the embedded list-marker font answers to it.
inline constexpr const char* kBulletFamily = "Bullet";

// The embedded list-marker font (bullets, squares and disclosure triangles), as a new buffer with
// a fresh id on every call.
support::SharedBytes bullet_font_data();

// A font context private to one document: a font collection (the system's fonts unless the
// options leave them out) with the list-marker font registered.
rich_text::SharedFontContext make_document_font_context(rich_text::FontCollection::Options options = {});

}  // namespace vantor_dom
