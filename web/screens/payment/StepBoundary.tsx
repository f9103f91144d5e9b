// A payment step that fails while it draws takes the payment screen back to the method
// list with the reason, instead of taking the register down.
import { Component, type ReactNode } from "react";

/** What the operator reads when a step failed. */
export function stepFailureText(error: unknown): string {
  const reason = error instanceof Error ? error.message : String(error);
  return `Esta etapa do pagamento falhou (${reason}): escolha de novo ou use outra forma`;
}

interface StepBoundaryProps {
  /** Called once with the error of a step that failed; the step is no longer drawn. */
  onError(error: unknown): void;
  children: ReactNode;
}

export class StepBoundary extends Component<StepBoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    this.props.onError(error);
  }

  render(): ReactNode {
    return this.state.failed ? null : this.props.children;
  }
}
