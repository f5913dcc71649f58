#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Pattern files ("*.vlqbeat", the legacy "*.brvbeat" read alike): the whole sequencer store as
// its pattern text plus the sequencer's swing, tempo, root and scale, as one JSON object
//
//   { "type": "velquorin-pattern", "version": 1, "cells": "v3#...",
//     "swing": 0.1, "tempo": 120, "root": 36, "scale": 0 }
//
// written in UTF-8 in the framework's multi-line layout. A reader accepts the type
// "velquorin-pattern" or the legacy "brevarost-pattern" (exactly, case included) and ignores
// members it does not know and "version".
//
// These are pure text functions; the sequencer page does the file and the store.
namespace PatternFile
{
inline constexpr const char* type = "velquorin-pattern";
inline constexpr const char* legacyType = "brevarost-pattern";
inline constexpr const char* fileFilter = "*.vlqbeat;*.brvbeat";
inline constexpr const char* defaultName = "pattern.vlqbeat";
inline constexpr const char* extension = ".vlqbeat";

// Files are read only up to this size (the cap of every file the user picks to load).
inline constexpr juce::int64 maxBytes = 16 * 1024 * 1024;

// What a file holds. A number member the file leaves out is empty.
struct Contents
{
    juce::String cells;                // the pattern text; empty when the file has none
    std::optional<double> swing, tempo, root, scale;
};

// The file's text for the contents; an empty number is written as 0. [any thread, allocates]
juce::String toText (const Contents&);

// Reads a file's text. Fails, with one sentence for the user, when the text is not a JSON
// object of a pattern type, "cells" is there but not text, or a number member is there but is
// not a finite number; out is changed only on success. [any thread, allocates]
juce::Result parse (const juce::String& text, Contents& out);

// The pattern folder, "Patterns" in the product folder of the user's Documents folder, after an
// attempt to create it (a failure is ignored: the dialog opens all the same). [message thread]
juce::File folder();
} // namespace PatternFile
