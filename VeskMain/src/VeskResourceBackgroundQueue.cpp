/*
 * Carries out resource work in two ways. The public operations run it at once on the calling
 * thread and return ticket 0, while addRequest hands a ResourceRequest to the work queue and
 * returns that request's ticket. For queued work, handleRequest does the job and packs the outcome
 * in a ResourceResponse; handleResponse then retires the ticket, fires the resource's completion
 * event and tells the listener. _initialise must come before addRequest, and shutdown detaches the
 * handlers again.
 */
#include "VeskResourceBackgroundQueue.h"

#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskResource.h"
#include "VeskResourceGroupManager.h"
#include "VeskResourceManager.h"
#include "VeskRoot.h"

VESK_DEFINE_SINGLETON(ResourceBackgroundQueue)

namespace Vesk {

namespace BackgroundQueueDetail {
const char* const kChannelName = "Vesk/ResourceBGQ";

ResourceManager* managerFor(const String& resType)
{
    return ResourceGroupManager::getSingleton()._getResourceManager(resType);
}

/// ResourceManager::prepare or ResourceManager::load, which take the same arguments.
typedef ResourcePtr (ResourceManager::*ResourceOperation)(
    const String&, const String&, bool, ManualResourceLoader*, const NameValuePairList*, bool);

ResourcePtr runResourceOperation(ResourceOperation operation, const String& resType, const String& name,
    const String& group, bool isManual, ManualResourceLoader* loader, const NameValuePairList* loadParams,
    bool backgroundThread)
{
    return (managerFor(resType)->*operation)(name, group, isManual, loader, loadParams, backgroundThread);
}
} // namespace BackgroundQueueDetail

ResourceBackgroundQueue::Listener::~Listener() = default;

ResourceBackgroundQueue::ResourceBackgroundQueue() : mWorkQueueChannel(0), mWorkQueue(nullptr)
{
}

ResourceBackgroundQueue::~ResourceBackgroundQueue()
{
    // The work queue was given pointers to this object, so they are withdrawn before it goes. If
    // shutdown has not run earlier, the work queue must still be alive here.
    shutdown();
    mOutstandingRequestSet.clear();
}

void ResourceBackgroundQueue::initialise()
{
    Root* root = Root::getSingletonPtr();
    if (!root) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "There is no Root whose work queue the background queue could use.",
            "ResourceBackgroundQueue::initialise");
    }
    _initialise(root->getWorkQueue());
}

void ResourceBackgroundQueue::_initialise(WorkQueue* queue)
{
    // Moving to another queue, or initialising twice, first takes the handlers off the old one.
    if (mWorkQueue)
        shutdown();
    mWorkQueueChannel = queue->getChannel(BackgroundQueueDetail::kChannelName);
    queue->addResponseHandler(mWorkQueueChannel, this);
    queue->addRequestHandler(mWorkQueueChannel, this);
    // Set last, so addRequest keeps refusing until both handlers are registered.
    mWorkQueue = queue;
}

void ResourceBackgroundQueue::shutdown()
{
    // Null before initialisation and after an earlier shutdown, so an explicit shutdown followed
    // by the destructor does nothing the second time.
    if (!mWorkQueue)
        return;
    mWorkQueue->abortRequestsByChannel(mWorkQueueChannel);
    mWorkQueue->removeRequestHandler(mWorkQueueChannel, this);
    mWorkQueue->removeResponseHandler(mWorkQueueChannel, this);
    // Back to the uninitialised state: addRequest throws and abortRequest does nothing until
    // _initialise runs again.
    mWorkQueue = nullptr;
    // Without the response handler their responses never come back here: the tickets would stay
    // outstanding for ever.
    mOutstandingRequestSet.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Operations carried out at once

BackgroundProcessTicket ResourceBackgroundQueue::initialiseResourceGroup(const String& name, Listener*)
{
    ResourceGroupManager::getSingleton().initialiseResourceGroup(name);
    // The work is over by now, and a failure would have left as an exception. Ticket 0 is not put
    // in the outstanding set, so isProcessComplete(0) is true.
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::initialiseAllResourceGroups(Listener*)
{
    ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::prepareResourceGroup(const String& name, Listener*)
{
    ResourceGroupManager::getSingleton().prepareResourceGroup(name, true, true);
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::loadResourceGroup(const String& name, Listener*)
{
    ResourceGroupManager::getSingleton().loadResourceGroup(name, true, true);
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::unload(const String& resType, ResourceHandle handle, Listener*)
{
    BackgroundQueueDetail::managerFor(resType)->unload(handle);
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::unload(const String& resType, const String& name, Listener*)
{
    // The caller names no group, so the auto-detect group name is passed in its place.
    BackgroundQueueDetail::managerFor(resType)->unload(name, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::unloadResourceGroup(const String& name, Listener*)
{
    ResourceGroupManager::getSingleton().unloadResourceGroup(name, true);
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::prepare(const String& resType, const String& name, const String& group,
    bool isManual, ManualResourceLoader* loader, const NameValuePairList* loadParams, Listener*)
{
    // The last argument is false because this is the caller's own thread. Resource::prepare fires
    // preparingComplete itself when it gets false; with true, as handleRequest passes, the event
    // is left to handleResponse.
    BackgroundQueueDetail::runResourceOperation(
        &ResourceManager::prepare, resType, name, group, isManual, loader, loadParams, false);
    return 0;
}

BackgroundProcessTicket ResourceBackgroundQueue::load(const String& resType, const String& name, const String& group,
    bool isManual, ManualResourceLoader* loader, const NameValuePairList* loadParams, Listener*)
{
    // Resource::load called with false returns without loading when the resource is marked as
    // background loaded.
    BackgroundQueueDetail::runResourceOperation(
        &ResourceManager::load, resType, name, group, isManual, loader, loadParams, false);
    return 0;
}

bool ResourceBackgroundQueue::isProcessComplete(BackgroundProcessTicket ticket)
{
    // Complete means "not in the set", so unknown tickets, 0 and failed requests give true as
    // well. A ticket leaves the set when its response is handled, not at the moment the work ends.
    return mOutstandingRequestSet.find(ticket) == mOutstandingRequestSet.end();
}

void ResourceBackgroundQueue::abortRequest(BackgroundProcessTicket ticket)
{
    // The outstanding set is left alone here; handleResponse removes the ticket when the response
    // arrives.
    if (mWorkQueue)
        mWorkQueue->abortRequest(ticket);
}

// ---------------------------------------------------------------------------------------------------------
// Requests

BackgroundProcessTicket ResourceBackgroundQueue::addRequest(ResourceRequest& req)
{
    if (!mWorkQueue) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "The background queue has not been initialised.",
            "ResourceBackgroundQueue::addRequest");
    }
    // The request owns the load parameters from here on: the caller's copy lets go of them.
    Any data(req);
    // This must follow the copy into data, or the parameters would be lost. The caller's request
    // is changed even if the queue then refuses it.
    req.loadParams.reset();
    // The type is passed as a 16-bit number too, but handleRequest switches on the one inside the
    // data.
    const BackgroundProcessTicket ticket =
        mWorkQueue->addRequest(mWorkQueueChannel, static_cast<uint16>(req.type), data, 0, false, false);
    // A refused request (0) must not be mistaken for one under way: 0 is the ticket of finished work.
    if (ticket)
        mOutstandingRequestSet.insert(ticket);
    return ticket;
}

// Accepts each request; an unknown type is sorted out in handleRequest, which answers it with a
// failed response.
bool ResourceBackgroundQueue::canHandleRequest(const WorkQueue::Request*, const WorkQueue*)
{
    return true;
}

WorkQueue::Response* ResourceBackgroundQueue::handleRequest(const WorkQueue::Request* req, const WorkQueue*)
{
    // A copy, because the result is written into it before it travels back in the response.
    ResourceRequest resreq = any_cast<ResourceRequest>(req->getData());
    // Nothing needs the load parameters once the work is done; the request's own copy frees them with the
    // request.
    SharedPtr<NameValuePairList> loadParams;
    // After the swap resreq holds no parameters, so neither do the responses built from it, while
    // the local pointer keeps them alive during the operation.
    loadParams.swap(resreq.loadParams);

    // Aborted before the start: no work is done, and the response counts as succeeded with a null
    // resource. handleResponse tests the abort flag itself.
    if (req->getAborted())
        return new WorkQueue::Response(req, true, ResourceResponse(ResourcePtr(), resreq));

    // Stays null for group and unload requests, which tells handleResponse that there is no
    // resource event to fire.
    ResourcePtr resource;
    try {
        ResourceGroupManager& rgm = ResourceGroupManager::getSingleton();
        switch (resreq.type) {
        case RT_INITIALISE_GROUP:
            rgm.initialiseResourceGroup(resreq.groupName);
            break;
        case RT_INITIALISE_ALL_GROUPS:
            rgm.initialiseAllResourceGroups();
            break;
        case RT_PREPARE_GROUP:
            rgm.prepareResourceGroup(resreq.groupName, true, true);
            break;
        case RT_PREPARE_RESOURCE:
        case RT_LOAD_RESOURCE:
            resource = BackgroundQueueDetail::runResourceOperation(
                resreq.type == RT_LOAD_RESOURCE ? &ResourceManager::load : &ResourceManager::prepare,
                resreq.resourceType, resreq.resourceName, resreq.groupName, resreq.isManual, resreq.loader,
                loadParams.get(), true);
            break;
        case RT_LOAD_GROUP:
            rgm.loadResourceGroup(resreq.groupName, true, true);
            break;
        case RT_UNLOAD_GROUP:
            rgm.unloadResourceGroup(resreq.groupName, true);
            break;
        case RT_UNLOAD_RESOURCE: {
            ResourceManager* rm = BackgroundQueueDetail::managerFor(resreq.resourceType);
            // A name takes precedence; the handle is used when the name is empty. The request's
            // groupName plays no part in unloading a single resource.
            if (!resreq.resourceName.empty())
                rm->unload(resreq.resourceName, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            else
                rm->unload(resreq.resourceHandle);
            break;
        }
        default:
            // Thrown inside the try block, so the catch below turns it into a failed response.
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Unknown request type " + std::to_string(resreq.type),
                "ResourceBackgroundQueue::handleRequest");
        }
    }
    catch (const std::exception& e) {
        // The failure goes back to the main thread in the response, for the listener.
        const Exception* engineError = dynamic_cast<const Exception*>(&e);
        resreq.result.error = true;
        // The cast gives null for exceptions from outside the engine, which offer just what().
        resreq.result.message = engineError ? engineError->getFullDescription() : String(e.what());
        const String messages = resreq.result.message;
        return new WorkQueue::Response(req, false, ResourceResponse(resource, resreq), messages);
    }

    resreq.result.error = false;
    return new WorkQueue::Response(req, true, ResourceResponse(resource, resreq));
}

// ---------------------------------------------------------------------------------------------------------
// Responses

bool ResourceBackgroundQueue::canHandleResponse(const WorkQueue::Response*, const WorkQueue*)
{
    return true;
}

void ResourceBackgroundQueue::handleResponse(const WorkQueue::Response* res, const WorkQueue*)
{
    const BackgroundProcessTicket ticket = res->getRequest()->getID();
    // Finished one way or another: a failed request is not under way any more either.
    mOutstandingRequestSet.erase(ticket);
    // The ticket is already retired, so an aborted request counts as complete, but neither the
    // resource's listeners nor the request's listener hear of it.
    if (res->getRequest()->getAborted())
        return;

    // A failure outside the work itself (a request carrying other data) has no ResourceResponse and
    // nobody to tell.
    const ResourceResponse* resresp = any_cast<ResourceResponse>(&res->getData());
    // The pointer form of any_cast gives null on a type mismatch instead of throwing.
    if (!resresp)
        return;
    const ResourceRequest& req = resresp->request;
    // Only single-resource loads and prepares carry a resource, so whatever is not a load here was
    // a prepare.
    if (res->succeeded() && !resresp->resource.isNull()) {
        if (req.type == RT_LOAD_RESOURCE)
            resresp->resource->_fireLoadingComplete(true);
        else
            resresp->resource->_firePreparingComplete(true);
    }
    // Failures are reported too, through the error flag and message in the result. Since the
    // ticket was erased above, isProcessComplete(ticket) is already true inside the callback.
    if (req.listener)
        req.listener->operationDone(ticket, req.result);
}

} // namespace Vesk
