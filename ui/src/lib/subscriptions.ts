// Event subscriptions that a component makes and leaves again. Subscribing is asynchronous,
// so one may still be under way when the component goes: it is left the moment it is made.

export type Unsubscribe = () => void;

export class Subscriptions {
  private left = false;
  private readonly made: Unsubscribe[] = [];

  /** `failureLabel` heads the console warning of a subscription that fails. */
  constructor(private readonly failureLabel: string) {}

  /** False once left: a handler that still runs then must do nothing. */
  get active(): boolean {
    return !this.left;
  }

  add(subscription: Promise<Unsubscribe>): void {
    subscription
      .then((unsubscribe) => (this.left ? unsubscribe() : this.made.push(unsubscribe)))
      .catch((err) => console.warn(this.failureLabel, err));
  }

  leave(): void {
    this.left = true;
    for (const unsubscribe of this.made.splice(0)) unsubscribe();
  }
}
