#ifndef VESK_RESOURCE_BACKGROUND_QUEUE_H
#define VESK_RESOURCE_BACKGROUND_QUEUE_H

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"
#include "VeskSingleton.h"
#include "VeskWorkQueue.h"

#include <set>

namespace Vesk {

/// Identifies one operation of the background queue: the work queue's id of its request, or 0 for an
/// operation that was carried out at once.
typedef WorkQueue::RequestID BackgroundProcessTicket;

/// How an operation ended.
struct VESK_EXPORT BackgroundResult {
    BackgroundResult() : error(false) { }
    bool error;
    /// The failure's full description; empty on success.
    String message;
};

/// Initialises, prepares, loads and unloads resource groups and single resources for the host, handing out
/// a ticket per operation.
///
/// The public operations do their work at once, on the calling thread, and return ticket 0. The queue's
/// request and response handlers are registered on a work queue (Root's, from `initialise`) on the channel
/// "Vesk/ResourceBGQ", for the requests that a derived class adds through `addRequest`: those run on a
/// worker, and their outcome reaches the request's listener, and the resource's own listeners, on the thread
/// that delivers the work queue's responses (the frame loop). Work done on a worker must keep to what the
/// resource system allows there (resource states are atomic; the managers' tables are not locked).
class VESK_EXPORT ResourceBackgroundQueue : public Singleton<ResourceBackgroundQueue>,
                                            public WorkQueue::RequestHandler,
                                            public WorkQueue::ResponseHandler,
                                            public AllocatedObject {
public:
    /// Told, on the main thread, when an operation added through `addRequest` has finished.
    class VESK_EXPORT Listener {
    public:
        virtual void operationDone(BackgroundProcessTicket ticket, const BackgroundResult& result) = 0;
        virtual ~Listener();
    };

    /// What a request asks for; the values are the work queue's request types.
    enum RequestType {
        RT_INITIALISE_GROUP = 0,
        RT_INITIALISE_ALL_GROUPS = 1,
        RT_PREPARE_GROUP = 2,
        RT_PREPARE_RESOURCE = 3,
        RT_LOAD_GROUP = 4,
        RT_LOAD_RESOURCE = 5,
        RT_UNLOAD_GROUP = 6,
        RT_UNLOAD_RESOURCE = 7
    };

    /// The data a request carries (copied into the work queue's request).
    struct VESK_EXPORT ResourceRequest {
        ResourceRequest()
            : type(RT_INITIALISE_GROUP), resourceHandle(0), isManual(false), loader(nullptr), listener(nullptr)
        {
        }

        int type;
        String resourceName;
        ResourceHandle resourceHandle;
        /// The resource manager's type name.
        String resourceType;
        String groupName;
        bool isManual;
        /// Not owned.
        ManualResourceLoader* loader;
        /// For preparing and loading a single resource; may be null. Shared by the copies of the request,
        /// so that it is freed once, with the last of them, whether the request was handled, aborted or
        /// dropped.
        SharedPtr<NameValuePairList> loadParams;
        /// Not owned.
        Listener* listener;
        BackgroundResult result;
    };

    /// The data a response carries.
    struct VESK_EXPORT ResourceResponse {
        ResourceResponse(const ResourcePtr& r, const ResourceRequest& req) : resource(r), request(req) { }

        /// The resource prepared or loaded; null for group work and unloads.
        ResourcePtr resource;
        /// The request, whose result tells the outcome; its load parameters are not carried back.
        ResourceRequest request;
    };

    ResourceBackgroundQueue();
    /// Leaves the work queue (as shutdown does) and forgets the outstanding tickets.
    ~ResourceBackgroundQueue() override;

    /// Always true, so that aborted requests reach handleRequest too (and are answered without work).
    bool canHandleRequest(const WorkQueue::Request* req, const WorkQueue* srcQ) override;
    /// Runs on a worker: does the work of the request's type and answers with a ResourceResponse. A failure
    /// of the work is answered as a failed response carrying the full description.
    WorkQueue::Response* handleRequest(const WorkQueue::Request* req, const WorkQueue* srcQ) override;

    /// Registers on Root's work queue (see _initialise).
    virtual void initialise();
    /// Aborts this queue's requests on its work queue and unregisters from it. Their tickets can no longer
    /// complete, so they are forgotten. initialise works again afterwards.
    virtual void shutdown();

    /// @name Operations carried out at once
    /// Each returns 0; the listener is not called (the operation is finished when the call returns).
    /// Failures raise the resource group manager's or the resource manager's exceptions.
    /// @{
    virtual BackgroundProcessTicket initialiseResourceGroup(const String& name, Listener* listener = nullptr);
    virtual BackgroundProcessTicket initialiseAllResourceGroups(Listener* listener = nullptr);
    virtual BackgroundProcessTicket prepareResourceGroup(const String& name, Listener* listener = nullptr);
    virtual BackgroundProcessTicket loadResourceGroup(const String& name, Listener* listener = nullptr);
    virtual BackgroundProcessTicket unload(const String& resType, ResourceHandle handle, Listener* listener = nullptr);
    /// Looks the resource up in every group ("VeskAutodetect").
    virtual BackgroundProcessTicket unload(const String& resType, const String& name, Listener* listener = nullptr);
    /// Reloadable resources only.
    virtual BackgroundProcessTicket unloadResourceGroup(const String& name, Listener* listener = nullptr);
    virtual BackgroundProcessTicket prepare(const String& resType, const String& name, const String& group,
        bool isManual = false, ManualResourceLoader* loader = nullptr, const NameValuePairList* loadParams = nullptr,
        Listener* listener = nullptr);
    virtual BackgroundProcessTicket load(const String& resType, const String& name, const String& group,
        bool isManual = false, ManualResourceLoader* loader = nullptr, const NameValuePairList* loadParams = nullptr,
        Listener* listener = nullptr);
    /// @}

    /// True unless the ticket belongs to a request still under way (so always true for 0).
    virtual bool isProcessComplete(BackgroundProcessTicket ticket);
    /// Aborts the request on the work queue; its listener is not called.
    void abortRequest(BackgroundProcessTicket ticket);

    /// Always true, so that the tickets of aborted requests are removed too.
    bool canHandleResponse(const WorkQueue::Response* res, const WorkQueue* srcQ) override;
    /// Runs on the main thread: removes the ticket, tells the resource's listeners of a success and the
    /// request's listener of the outcome (not for an aborted request).
    void handleResponse(const WorkQueue::Response* res, const WorkQueue* srcQ) override;

    /// Registers on `queue` (leaving the queue it was registered on first): channel "Vesk/ResourceBGQ",
    /// response handler, then request handler. Root uses it when its work queue is replaced.
    void _initialise(WorkQueue* queue);
    /// The work queue it is registered on; null before initialise and after shutdown.
    WorkQueue* _getWorkQueue() const { return mWorkQueue; }
    uint16 _getChannel() const { return mWorkQueueChannel; }

protected:
    /// Adds the request to the work queue (on the channel, with the request's type, no retries, handled by
    /// a worker) and returns its id as the ticket, outstanding until its response has been handled. The
    /// request takes over the load parameters (`req.loadParams` is null afterwards). Throws
    /// InvalidStateException when the queue is not initialised. A request the work queue refuses gives 0
    /// and nothing is done.
    BackgroundProcessTicket addRequest(ResourceRequest& req);

    uint16 mWorkQueueChannel;
    std::set<BackgroundProcessTicket> mOutstandingRequestSet;

private:
    WorkQueue* mWorkQueue;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(ResourceBackgroundQueue)

#endif
