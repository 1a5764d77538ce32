#pragma once

#include "Components/DirectShow/DS_Base.h"
#include "Components/DirectShow/DS_MediaTypes.h"

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

class QObject;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

class TDS_Filter;

// Pin categories; a source element's output pads carry the capture category.
extern const QUuid PIN_CATEGORY_CAPTURE;
extern const QUuid PIN_CATEGORY_PREVIEW;

enum class TDS_PinDirection { None = 0, Input = 1, Output = 2 };

// One pad of an element.
class TDS_Pin : public TDS_BindObject
{
public:
    TDS_Pin() = default;
    explicit TDS_Pin(GstPad *pad);
    ~TDS_Pin() override;

    GstPad *PadGet();
    TDS_PinDirection DirectionGet() const { return m_direction; }
    QString NameGet() const { return m_name; }
    // The pad's identifier within its element, read on first use.
    QString IdGet();
    // The element the pad belongs to (borrowed), or null.
    GstElement *FilterGet() const { return m_filter; }
    QUuid CategoryGet();
    bool IsConnected();
    // The media types the pad can carry, enumerated on first use.
    TDS_PinMediaTypes &MediaTypes();

protected:
    void Unbind() override;
    void Bind(GstObject *object) override;

private:
    TDS_PinDirection m_direction = TDS_PinDirection::None;
    QString m_name;
    QString m_id;
    GstElement *m_filter = nullptr;
    TDS_PinMediaTypes m_mediaTypes;
};

// A list of pins that it does not own.
class TDS_PinList
{
public:
    void Add(TDS_Pin *pin) { m_items.push_back(pin); }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TDS_Pin *First() const { return m_items.empty() ? nullptr : m_items.front(); }
    TDS_Pin *Items(int index) const { return m_items.at(size_t(index)); }
    // The first pin of the given category, or null.
    TDS_Pin *ByCategory(const QUuid &category) const;

private:
    std::vector<TDS_Pin *> m_items;
};

// The pads of one element, sorted into inputs and outputs; enumerated once per binding.
class TDS_Pins : public TDS_BindObject
{
public:
    TDS_PinList &Inputs();
    TDS_PinList &Outputs();

protected:
    void Unbind() override;

private:
    void Enumerate();

    bool m_enumerated = false;
    TDS_PinList m_inputs;
    TDS_PinList m_outputs;
    std::map<QString, std::unique_ptr<TDS_Pin>> m_pins;
};

// Hooks a filter is told about when the graph adds, removes, runs or stops it.
enum class TDS_FilterNotification { Adding, Added, Removing, Removed, Running, Stopping };

// One element. Kinds make their element from a factory name and give it their name.
class TDS_Filter : public TDS_BindObject
{
public:
    TDS_Filter() = default;
    explicit TDS_Filter(GstElement *element);

    // Makes the element of the given factory and binds it; nothing for an empty name.
    void CreateByClsid(const QString &factory);

    GstElement *ElementGet();
    // The name the filter is added to a graph under.
    QString NameGet() const { return m_name; }
    void NameSet(const QString &name) { m_name = name; }

    // The first input and output pins, found once per binding; null when there is none.
    TDS_Pin *InputPin();
    TDS_Pin *OutputPin();
    TDS_Pins &Pins();

    // Starts or stops this element alone; false when the state change fails.
    bool Run();
    bool Stop();

    // Called by the graph around adding, removing, running and stopping the filter.
    virtual void Notify(TDS_FilterNotification notification);

protected:
    void Unbind() override;
    void Bind(GstObject *object) override;
    virtual TDS_Pin *InputPinGet();
    virtual TDS_Pin *OutputPinGet();

private:
    QString m_name;
    TDS_Pins m_pins;
    bool m_inputPinRead = false;
    bool m_outputPinRead = false;
    TDS_Pin *m_inputPin = nullptr;
    TDS_Pin *m_outputPin = nullptr;
};

class TDS_TransformFilter : public TDS_Filter
{
public:
    explicit TDS_TransformFilter(const QString &factory) { CreateByClsid(factory); }
};

class TDS_OutputFilter : public TDS_Filter
{
public:
    explicit TDS_OutputFilter(const QString &factory) { CreateByClsid(factory); }
};

class TDS_ColourSpaceConverter : public TDS_TransformFilter
{
public:
    TDS_ColourSpaceConverter();
};

// A list of filters that it does not own, in the order added.
class TDS_FilterList
{
public:
    int Add(TDS_Filter *filter);
    int Count() const { return int(m_items.size()); }
    TDS_Filter *Items(int index) const { return m_items.at(size_t(index)); }
    int IndexOf(const TDS_Filter *filter) const;
    // Removes the filter; its former index, or -1.
    int Remove(const TDS_Filter *filter);
    void Clear() { m_items.clear(); }

private:
    std::vector<TDS_Filter *> m_items;
};

// A new element of the factory, with a reference of the caller's own; raises EDS_Error when the
// factory is missing.
GstElement *ElementMake(const QString &factory);

// Shows a filter's own settings dialog modally over a window (the camera controls dialog).
class IDS_PropertyPages
{
public:
    virtual ~IDS_PropertyPages() = default;
    virtual void Show(GstElement *filter, QObject *parent) = 0;
};

// Installs the dialog provider (null: none; filters then show nothing).
void FilterPropertyPagesProviderSet(IDS_PropertyPages *provider);
void FilterPropertyPagesShow(GstElement *filter, QObject *parent);
