#pragma once
// Fakes of the application object and its windows. Each records what the
// program asked of it, in order, in one shared log, so a test can check the
// sequence of a whole start-up.

#include "fakes/CallLog.h"
#include "fakes/FakeContentView.h"
#include "fakes/FakeEventLoop.h"
#include "platform/Application.h"
#include "platform/Window.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvz::testing {

class FakeCheckBox final : public platform::CheckBox {
public:
    explicit FakeCheckBox(CallLog& log)
        : m_log(log)
    {
    }

    void setCaption(const std::string& caption) override { this->caption = caption; }
    void setVisible(bool visible) override
    {
        this->visible = visible;
        m_log.add(std::string("soundBox.setVisible ") + (visible ? "true" : "false"));
    }
    bool checked() const override { return isChecked; }
    void setChecked(bool checked) override
    {
        isChecked = checked;
        m_log.add(std::string("soundBox.setChecked ") + (checked ? "true" : "false"));
    }
    void setEnabled(bool enabled) override
    {
        this->enabled = enabled;
        m_log.add(std::string("soundBox.setEnabled ") + (enabled ? "true" : "false"));
    }
    void onClick(std::function<void()> handler) override { clicked = std::move(handler); }

    std::string caption;
    bool visible = false;
    bool isChecked = false;
    bool enabled = true;
    std::function<void()> clicked;

private:
    CallLog& m_log;
};

// The audio device: records commands, keeps the mode a real device would
// have, and delivers notices only when the test says so.
class FakeMediaPlayer final : public platform::MediaPlayer {
public:
    explicit FakeMediaPlayer(CallLog& log)
        : m_log(log)
    {
    }

    void open(const platform::Track& track) override
    {
        m_log.add("player.open " + track.path);
        realSamples = track.realSamples;
        opened = track;
        if (!openError.empty())
            throw std::runtime_error(openError);
        currentMode = platform::PlayerMode::Stopped;
    }
    void close() override
    {
        m_log.add("player.close");
        currentMode = platform::PlayerMode::NotOpen;
    }
    void play() override
    {
        m_log.add("player.play");
        currentMode = platform::PlayerMode::Playing;
    }
    void pause() override
    {
        m_log.add("player.pause");
        currentMode = platform::PlayerMode::Paused;
    }
    void stop() override
    {
        m_log.add("player.stop");
        currentMode = platform::PlayerMode::Stopped;
    }
    platform::PlayerMode mode() const override { return currentMode; }
    void onEnded(std::function<void()> handler) override { ended = std::move(handler); }
    void onFailed(std::function<void(const std::string&)> handler) override { failed = std::move(handler); }

    // The track plays to its end.
    void finishTrack()
    {
        currentMode = platform::PlayerMode::Stopped;
        if (ended)
            ended();
    }
    // Playback fails after the open, as when the sound server goes away.
    void fail(const std::string& message)
    {
        currentMode = platform::PlayerMode::Stopped;
        if (failed)
            failed(message);
    }

    platform::PlayerMode currentMode = platform::PlayerMode::NotOpen;
    std::optional<platform::SampleRange> realSamples;
    platform::Track opened;
    std::string openError;
    std::function<void()> ended;
    std::function<void(const std::string&)> failed;

private:
    CallLog& m_log;
};

class FakeMainWindow final : public platform::MainWindow {
public:
    explicit FakeMainWindow(CallLog& log)
        : sound(log)
        , view(log)
        , player(log)
        , m_log(log)
    {
    }

    platform::CheckBox& soundBox() override { return sound; }
    platform::MediaPlayer& mediaPlayer() override { return player; }

    void setTitle(const std::string& title) override
    {
        this->title = title;
        m_log.add("window.setTitle " + title);
    }
    void setClientSize(int width, int height) override
    {
        clientWidth = width;
        clientHeight = height;
        m_log.add("window.setClientSize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void onDestroyed(std::function<void()> handler) override { destroyed = std::move(handler); }
    void onShown(std::function<void()> handler) override { shown = std::move(handler); }
    platform::ContentView& contentView() override { return view; }
    platform::PopupMenu& popupMenu() override { return menu; }
    void close() override { m_log.add("window.close"); }
    void prepare() override
    {
        m_log.add("window.prepare");
        if (preparing)
            preparing();
    }
    void show() override { m_log.add("window.show"); }
    bool isOpen() const override { return true; }

    // The frame's calls go to a log of their own, so that tests of the
    // start-up sequence need not spell them out.
    void setOuterSize(int width, int height) override
    {
        frameCall("setOuterSize " + std::to_string(width) + "x" + std::to_string(height));
        outerWidth = width;
        outerHeight = height;
    }
    void maximizeWhenShown() override
    {
        frameCall("maximizeWhenShown");
        maximizedWhenShown = true;
    }
    void setFrameLook(const platform::FrameLook& look) override
    {
        frameCall("setFrameLook " + look.name);
        frameLook = look;
    }
    void setStatusLook(const platform::FrameLook& look) override
    {
        frameCall("setStatusLook " + look.name);
        statusLook = look;
    }

    void setFrameLayout(const platform::FrameLayout& layout) override
    {
        frameCall("setFrameLayout");
        frameLayout = layout;
    }

    FakeCheckBox sound;
    FakeContentView view;
    FakePopupMenu menu;
    FakeMediaPlayer player;
    std::string title;
    int clientWidth = 0;
    int clientHeight = 0;
    std::function<void()> destroyed;
    std::function<void()> shown;
    // Runs inside prepare(), as the real preparation takes its time.
    std::function<void()> preparing;

    std::vector<std::string> frameCalls;
    // A frame call whose log entry starts with this text throws, as a failing
    // platform would.
    std::string failingCall;
    int outerWidth = 0;
    int outerHeight = 0;
    bool maximizedWhenShown = false;
    platform::FrameLook frameLook;
    platform::FrameLook statusLook;
    platform::FrameLayout frameLayout;

private:
    void frameCall(std::string call)
    {
        if (!failingCall.empty() && call.starts_with(failingCall))
            throw std::runtime_error("Cannot " + call);
        frameCalls.push_back(std::move(call));
    }

    CallLog& m_log;
};

// What the program left in its splash window; kept by the application fake,
// so a test can look at it after the program has ended and the window is gone.
struct FakeSplashState {
    bool created = false;
    int width = 0;
    int height = 0;
    platform::Picture picture;
    platform::RevealEffect transition = platform::RevealEffect::None;
    int duration = 0;
    bool visible = false;
    // The desktop the window is told of: two 4K monitors side by side.
    platform::Size desktop { 7680, 2160 };
    int scale = 1;
};

class FakeSplashWindow final : public platform::SplashWindow {
public:
    FakeSplashWindow(CallLog& log, FakeSplashState& state)
        : m_log(log)
        , m_state(state)
    {
        m_state.created = true;
    }

    platform::Size desktopSize() override { return m_state.desktop; }
    int scaleFactor() override { return m_state.scale; }
    void setWidth(int width) override
    {
        m_state.width = width;
        m_log.add("splash.setWidth " + std::to_string(width));
    }
    void setHeight(int height) override
    {
        m_state.height = height;
        m_log.add("splash.setHeight " + std::to_string(height));
    }
    void setPicture(platform::Picture picture) override
    {
        m_log.add("splash.setPicture " + std::to_string(picture.width) + "x" + std::to_string(picture.height)
            + (picture.scale != 1 ? " @" + std::to_string(picture.scale) + "x" : ""));
        m_state.picture = std::move(picture);
    }
    void setTransition(platform::RevealEffect effect) override
    {
        m_state.transition = effect;
        m_log.add("splash.setTransition " + std::to_string(static_cast<int>(effect)));
    }
    void setTransitionDuration(int milliseconds) override
    {
        m_state.duration = milliseconds;
        m_log.add("splash.setTransitionDuration " + std::to_string(milliseconds));
    }
    void show() override
    {
        m_state.visible = true;
        m_log.add("splash.show");
    }
    void repaint() override { m_log.add("splash.repaint"); }
    void hide() override
    {
        m_state.visible = false;
        m_log.add("splash.hide");
    }

private:
    CallLog& m_log;
    FakeSplashState& m_state;
};

class FakeApplication final : public platform::Application {
public:
    explicit FakeApplication(CallLog& log)
        : m_log(log)
    {
    }

    void setEventSink(platform::EventSink& sink) override { events = &sink; }
    void initialize(const std::string& title) override { m_log.add("app.initialize " + title); }
    void setWindowIcon(const std::vector<platform::IconImage>& sizes) override
    {
        windowIcon = sizes;
        windowIconCallsBefore = m_log.calls.size();
    }
    std::unique_ptr<platform::MainWindow> createMainWindow() override
    {
        m_log.add("app.createMainWindow");
        auto window = std::make_unique<FakeMainWindow>(m_log);
        window->failingCall = failingFrameCall;
        window->preparing = preparing;
        mainWindow = window.get();
        return window;
    }
    std::unique_ptr<platform::SplashWindow> createSplashWindow() override
    {
        m_log.add("app.createSplashWindow");
        return std::make_unique<FakeSplashWindow>(m_log, splash);
    }
    void pauseFor(int milliseconds) override
    {
        m_log.add("app.pauseFor " + std::to_string(milliseconds));
        if (duringPause)
            duringPause();
    }
    void post(std::function<void()> function) override { loop.post(std::move(function)); }
    void postAfter(int milliseconds, std::function<void()> function) override
    {
        loop.postAfter(milliseconds, std::move(function));
    }
    void run(platform::MainWindow&) override
    {
        m_log.add("app.run");
        if (mainWindow && mainWindow->shown)
            events->dispatch(mainWindow->shown);
        if (mainWindow && mainWindow->destroyed)
            events->dispatch(mainWindow->destroyed);
    }
    void showErrorBox(const std::string& title, const std::string& text) override
    {
        m_log.add("app.showErrorBox " + title + ": " + text);
    }

    // Runs the calls posted so far, and those they post, as the real loop
    // does: each enters the program through its event sink.
    void turnLoop()
    {
        while (!loop.posted.empty()) {
            auto function = std::move(loop.posted.front());
            loop.posted.pop_front();
            events->dispatch(function);
        }
    }

    platform::EventSink* events = nullptr;
    FakeMainWindow* mainWindow = nullptr;
    // The sizes of the last setWindowIcon().
    std::vector<platform::IconImage> windowIcon;
    // How many calls the log held when it came.
    size_t windowIconCallsBefore = 0;
    FakeSplashState splash;
    // Handed to the main window when it is created (see FakeMainWindow).
    std::string failingFrameCall;
    std::function<void()> preparing;
    // Runs inside pauseFor(), as events come in the real pause.
    std::function<void()> duringPause;
    FakeEventLoop loop;

private:
    CallLog& m_log;
};

}
