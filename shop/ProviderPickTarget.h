#pragma once

#include <QString>

/**
 * A window that uses the provider list as its provider picker: the list is created with the picking window as its
 * owner, and a double click on a provider hands its GProviderID (as text) to the owner through SetProviderId and
 * closes the list with OK. With any other owner a double click edits the provider.
 */
class ProviderPickTarget
{
public:
    virtual ~ProviderPickTarget() = default;

    virtual void SetProviderId(const QString& sId) = 0;
};
