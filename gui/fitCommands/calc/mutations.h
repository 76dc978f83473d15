#pragma once
// Calculation-level commands that change the mutated attribute values of a fit's own mutated
// module or drone stack. Positions are indexes of the fit's module list or drone list.

#include "gui/fitCommands/calc/calcCommand.h"

#include <map>
#include <optional>

namespace morvast { class MutatedMixin; }

namespace altrix::fitCommands {

// Attribute identifier -> mutated value.
using Mutation = std::map<int, double>;

// Shared steps of the module and drone commands; the subclass finds the mutated item.
class CalcChangeMutationCommand : public CalcCommand {
public:
    bool Do() override;
    bool Undo() override;

    // The mutation an undo restores: `oldMutation` when given, else the values read by the
    // first Do (kept across a redo).
    const std::optional<Mutation>& savedMutation() const { return savedMutation_; }

protected:
    CalcChangeMutationCommand(int fitID, int position, Mutation mutation, std::optional<Mutation> oldMutation)
        : CalcCommand(fitID), position_(position), mutation_(std::move(mutation)),
          savedMutation_(std::move(oldMutation)) {}

    // The mutated item at the position (none for a missing or empty one).
    virtual morvast::MutatedMixin* target(morvast::Fit& fit) const = 0;
    // A new command of the same kind for the same position.
    virtual std::unique_ptr<CalcChangeMutationCommand> restoring(Mutation mutation) const = 0;
    virtual const char* kind() const = 0;

    const int position_;

private:
    enum class Outcome { Refused, AlreadySet, Applied };
    Outcome apply();

    Mutation mutation_;
    std::optional<Mutation> savedMutation_;
};

class CalcChangeLocalModuleMutationCommand : public CalcChangeMutationCommand {
public:
    CalcChangeLocalModuleMutationCommand(int fitID, int position, Mutation mutation,
                                         std::optional<Mutation> oldMutation = std::nullopt)
        : CalcChangeMutationCommand(fitID, position, std::move(mutation), std::move(oldMutation)) {}

protected:
    morvast::MutatedMixin* target(morvast::Fit& fit) const override;
    std::unique_ptr<CalcChangeMutationCommand> restoring(Mutation mutation) const override;
    const char* kind() const override { return "module"; }
};

class CalcChangeLocalDroneMutationCommand : public CalcChangeMutationCommand {
public:
    CalcChangeLocalDroneMutationCommand(int fitID, int position, Mutation mutation,
                                        std::optional<Mutation> oldMutation = std::nullopt)
        : CalcChangeMutationCommand(fitID, position, std::move(mutation), std::move(oldMutation)) {}

protected:
    morvast::MutatedMixin* target(morvast::Fit& fit) const override;
    std::unique_ptr<CalcChangeMutationCommand> restoring(Mutation mutation) const override;
    const char* kind() const override { return "drone"; }
};

}  // namespace altrix::fitCommands
