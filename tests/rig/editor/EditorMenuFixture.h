#pragma once

#include "rig/editor/ZanthoRigAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <vector>

namespace menutest
{
/** Points HOME and the settings root at a fresh temporary folder for as long as it lives. */
class ScopedTestHome
{
public:
    ScopedTestHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("rig-menus", {}))
    {
        folder.getChildFile ("settings").createDirectory();
        swap ("HOME", folder.getFullPathName());
        swap ("ZANTHO_SETTINGS_ROOT", folder.getChildFile ("settings").getFullPathName());
    }

    ~ScopedTestHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                ::setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
            else
                ::unsetenv (name.toRawUTF8());
        }
        folder.deleteRecursively();
    }

    const juce::File folder;

private:
    void swap (const juce::String& name, const juce::String& value)
    {
        const auto* old = std::getenv (name.toRawUTF8());
        saved.emplace_back (name, old != nullptr ? std::optional<juce::String> (old) : std::nullopt);
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    }

    std::vector<std::pair<juce::String, std::optional<juce::String>>> saved;
};

/** A bare X server (no window manager) lacks the protocol atoms the framework
    sets on every new window, and the first popup then fails. Interning them
    through a connection of our own, kept open so the server never resets,
    makes popups work headless. */
inline bool internWindowManagerAtoms()
{
    static const bool interned = [] {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto* display = openDisplay != nullptr && internAtom != nullptr ? openDisplay (nullptr) : nullptr;
        if (display == nullptr)
            return false;
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
        return true;
    }();
    return interned;
}

/** An editor over a processor whose every file lives in a temporary home. */
class EditorMenus : public ::testing::Test
{
protected:
    ~EditorMenus() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
    }

    ZanthoRigAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<ZanthoRigAudioProcessorEditor> (*processor);
        return *editor;
    }

    juce::Component& content() { return *editor->getChildComponent (0); }

    template <typename Type>
    Type& childWithText (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && typed->getButtonText().startsWith (text))
                return *typed;
        throw std::runtime_error ("no control named " + text.toStdString());
    }

    /** The preset button is added just before "Save". */
    juce::TextButton& presetButton()
    {
        auto& children = content().getChildren();
        const auto save = children.indexOf (&childWithText<juce::TextButton> (content(), "Save"));
        return dynamic_cast<juce::TextButton&> (*children[save - 1]);
    }

    float plainValue (const juce::String& id) const
    {
        return processor->parameters.getRawParameterValue (id)->load();
    }

    void setPlainValue (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A popup opened by the last action: closes it and tells whether there was one. */
    static bool closeOpenMenu()
    {
        const auto open = juce::PopupMenu::dismissAllActiveMenus();
        // Dismissed menus go away on the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return open;
    }

    ScopedTestHome home;
    const bool windowsWork = internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<ZanthoRigAudioProcessor> processor = std::make_unique<ZanthoRigAudioProcessor>();
    std::unique_ptr<ZanthoRigAudioProcessorEditor> editor;
};

/** The top-level lines of a menu, in order. */
inline std::vector<juce::PopupMenu::Item> lines (const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> found;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        found.push_back (it.getItem());
    return found;
}

inline juce::StringArray texts (const juce::PopupMenu& menu)
{
    juce::StringArray found;
    for (const auto& line : lines (menu))
        found.add (line.isSeparator ? juce::String ("---") : line.text);
    return found;
}

inline std::optional<juce::PopupMenu::Item> lineWithText (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& line : lines (menu))
        if (line.text == text)
            return line;
    return std::nullopt;
}
} // namespace menutest
