// The outbox events the registers push: each id is answered once and applied once;
// a repeated id gets the same answer again without being applied a second time.

export interface PushedEvent {
  id: string;
  type: string;
  payload: unknown;
  createdAt: unknown;
  terminalId: string;
}

export interface PushAnswer {
  acked: string[];
  rejected: { id: string; error: string }[];
}

export type EventRejection = (event: PushedEvent) => string | null;

export class EventInbox {
  /** Every distinct event received, in arrival order. */
  readonly received: PushedEvent[] = [];
  private readonly answers = new Map<string, string | null>();
  /** How many times each id arrived in a push, repeats included. */
  private readonly deliveries = new Map<string, number>();
  private readonly applications = new Map<string, number>();
  private readonly rejectionRules: EventRejection[] = [];
  /** When set, only this many events of each batch are answered (the rest wait for the next push). */
  answerLimit: number | null = null;

  constructor(private readonly apply: (event: PushedEvent) => void) {}

  /** Rejects the events the rule gives an error text for, from now on. */
  rejectWhen(rule: EventRejection): void {
    this.rejectionRules.push(rule);
  }

  rejectId(id: string, error: string): void {
    this.rejectWhen((event) => (event.id === id ? error : null));
  }

  rejectType(type: string, error: string): void {
    this.rejectWhen((event) => (event.type === type ? error : null));
  }

  clearRejections(): void {
    this.rejectionRules.length = 0;
  }

  /** Every id received, with how many pushes carried it and how many times it was applied. */
  countsById(): { id: string; deliveries: number; applied: number }[] {
    return [...this.deliveries].map(([id, deliveries]) => ({ id, deliveries, applied: this.timesApplied(id) }));
  }

  /** How many times the event with this id was applied to the store (0 or 1). */
  timesApplied(id: string): number {
    return this.applications.get(id) ?? 0;
  }

  receive(events: unknown[], terminalId: string): PushAnswer {
    const answer: PushAnswer = { acked: [], rejected: [] };
    const limit = this.answerLimit ?? events.length;
    for (const raw of events.slice(0, limit)) {
      const event = raw as Partial<PushedEvent> | null;
      if (!event || typeof event.id !== "string" || event.id === "") continue;
      const id = event.id;
      this.deliveries.set(id, (this.deliveries.get(id) ?? 0) + 1);
      if (!this.answers.has(id)) this.answers.set(id, this.firstAnswer(event, terminalId));
      const error = this.answers.get(id);
      if (error == null) answer.acked.push(id);
      else answer.rejected.push({ id, error });
    }
    return answer;
  }

  private firstAnswer(raw: Partial<PushedEvent>, terminalId: string): string | null {
    if (typeof raw.type !== "string" || raw.type === "") return "evento-invalido";
    const event: PushedEvent = { id: raw.id as string, type: raw.type, payload: raw.payload, createdAt: raw.createdAt, terminalId };
    this.received.push(event);
    for (const rule of this.rejectionRules) {
      const error = rule(event);
      if (error != null) return error;
    }
    try {
      this.apply(event);
    } catch (error) {
      return error instanceof Error ? error.message : "evento-invalido";
    }
    this.applications.set(event.id, (this.applications.get(event.id) ?? 0) + 1);
    return null;
  }
}
